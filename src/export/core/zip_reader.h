// Reading one entry of a zip archive held in memory (a workbook), bounded so that a hostile file
// costs no more than its limits: the entries listed, each entry's inflated size, and only the
// forms a workbook uses (stored or deflated, no encryption, no zip64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

struct ZipLimits {
  std::size_t max_entries = 4096;
  std::uint64_t max_entry_bytes = std::uint64_t{2} << 30;  // inflated
};

class ZipArchive {
 public:
  // Reads the archive's list of entries. `bytes` must outlive the archive. Throws
  // TableReadError.
  explicit ZipArchive(std::string_view bytes, const ZipLimits& limits = {});

  bool has(std::string_view name) const { return find(name) != nullptr; }

  // An entry's bytes as they are inflated, a part at a time. Throws TableReadError when the
  // data is damaged, longer than it says or than the limit, or fails its check sum.
  class Stream {
   public:
    ~Stream();
    Stream(Stream&&) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    Stream& operator=(Stream&&) = delete;
    // Up to `room` bytes at `to`; 0 at the end.
    std::size_t read(char* to, std::size_t room);

   private:
    friend class ZipArchive;
    struct State;
    explicit Stream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
  };
  // Throws TableReadError when there is no such entry or its data lies outside the archive.
  Stream open(std::string_view name) const;

 private:
  struct Entry {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t packed_size;
    std::uint64_t size;
    std::uint64_t local_offset;
  };
  const Entry* find(std::string_view name) const;

  std::string_view bytes_;
  ZipLimits limits_;
  std::vector<Entry> entries_;
};

}  // namespace vantorel
