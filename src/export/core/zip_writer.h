// Writing a zip archive as a stream (a workbook), to a sink that cannot seek back: each entry's
// check sum and sizes follow its data (a data descriptor), and the directory comes at the end.
// No zip64: an archive whose sizes or offsets would not fit its 32-bit fields is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/core/export_rows.h"

namespace vantorel {

// The most bytes a size or offset of a zip without zip64 can say: 0xFFFFFFFF itself tells a
// reader to look for zip64 fields, which are not written.
inline constexpr std::uint64_t kZipMaxBytes = 0xFFFFFFFE;

class ZipWriter {
 public:
  // `max_bytes` bounds every size and offset (kZipMaxBytes, or less to try the refusal).
  explicit ZipWriter(ByteSink& out, std::uint64_t max_bytes = kZipMaxBytes);

  // Starts an entry whose data is raw deflate at zlib's fastest level.
  void begin(std::string_view name);
  // The entry's deflated bytes, as they are made.
  void packed(std::string_view bytes);
  // Ends the entry with the check sum and size of its inflated bytes.
  void end(std::uint32_t crc, std::uint64_t size);
  // Writes the directory and hands the last bytes on.
  void finish();

  // Throws the refusal when `bytes` would not fit the archive's fields.
  void check_fits(std::uint64_t bytes) const;

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc;
    std::uint32_t packed_size;
    std::uint32_t size;
    std::uint32_t offset;
  };
  void put(std::string_view bytes);
  void flush();

  ByteSink& out_;
  std::uint64_t max_bytes_;
  std::uint64_t offset_ = 0;  // bytes of the archive so far
  std::uint64_t entry_packed_ = 0;
  std::string held_;  // small writes gathered before they go to the sink
  std::vector<Entry> entries_;
};

}  // namespace vantorel
