// Zip archives made by hand for the readers' tests: entries stored or deflated, with their
// directory's fields changeable so that damaged and hostile archives can be made.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::testing {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
  std::uint16_t flags = 0;
  // What the directory says, when set: the entry's inflated size and check sum.
  std::int64_t said_size = -1;
  // Minus one means the true value is used; 0 counts as set.
  std::int64_t said_crc = -1;
};

// Low byte first, as zip requires: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string raw_deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without zlib's header and trailer, the form
  // zip entries hold.
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound leaves room for the whole result, so a single Z_FINISH call is enough; the string
  // is then cut to the bytes written.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds the entries and the directory side by side, then appends the directory and the end
// record. One stored entry "a" holding "hi" takes 30 + 1 + 2 bytes, so its directory starts at 33
// and is 46 + 1 bytes long.
inline std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string directory;
  for (const ZipEntry& e : entries) {
    const std::string packed = e.deflate ? raw_deflate(e.data) : e.data;
    // The check sum covers the data before packing, as does the size below.
    const auto crc =
        e.said_crc >= 0
            ? static_cast<std::uint32_t>(e.said_crc)
            : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size())));
    const auto size = e.said_size >= 0 ? static_cast<std::uint32_t>(e.said_size)
                                       : static_cast<std::uint32_t>(e.data.size());
    // Taken before the local header is written, since the directory must point at that header's
    // first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // The run of fields that local header and directory record share, so a said size or check sum
    // lands in both; the packed size is the real one.
    auto common = [&](std::string& to) {
      put16(to, 20);
      put16(to, e.flags);
      put16(to, e.deflate ? 8 : 0);
      put32(to, 0);  // time and date
      put32(to, crc);
      put32(to, static_cast<std::uint32_t>(packed.size()));
      put32(to, size);
      put16(to, static_cast<std::uint32_t>(e.name.size()));
      put16(to, 0);  // extra
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name + packed;
    put32(directory, 0x02014b50);
    // A directory record has one more version field ahead of the shared run.
    put16(directory, 20);
    common(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += e.name;
  }
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk and entries in total, equal because the archive is a single part.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_at);
  put16(out, 0);
  return out;
}

}  // namespace vantorel::testing
