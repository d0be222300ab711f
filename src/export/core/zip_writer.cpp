#include "export/core/zip_writer.h"

#include "app/core/atomic_file.h"
#include "export/core/zip_format.h"

namespace vantorel {
namespace {

using namespace zip_format;

constexpr std::uint16_t kVersion = 20;  // 2.0: deflate
// Bit 3: sizes and check sum follow the data; bits 1 and 2: deflated at the fastest level.
constexpr std::uint16_t kFlags = 0x0008 | 0x0006;
constexpr std::uint16_t kDosTime = 0;       // 00:00
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01, the earliest a zip can say
constexpr std::size_t kHeldBytes = 256 * 1024;

void u16(std::string& to, std::uint16_t v) {
  to.push_back(static_cast<char>(v & 0xFF));
  to.push_back(static_cast<char>(v >> 8));
}
void u32(std::string& to, std::uint32_t v) {
  u16(to, static_cast<std::uint16_t>(v & 0xFFFF));
  u16(to, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

ZipWriter::ZipWriter(ByteSink& out, std::uint64_t max_bytes) : out_(out), max_bytes_(max_bytes) {
  held_.reserve(kHeldBytes);
}

void ZipWriter::check_fits(std::uint64_t bytes) const {
  if (bytes > max_bytes_) {
    throw FileError(
        "the workbook cannot be written: it would pass 4 GiB, the most its zip archive holds");
  }
}

void ZipWriter::put(std::string_view bytes) {
  check_fits(offset_ + bytes.size());
  offset_ += bytes.size();
  if (held_.size() + bytes.size() > kHeldBytes) flush();
  if (bytes.size() >= kHeldBytes) {
    out_.write(bytes);
  } else {
    held_.append(bytes);
  }
}

void ZipWriter::flush() {
  if (held_.empty()) return;
  out_.write(held_);
  held_.clear();
}

void ZipWriter::begin(std::string_view name) {
  entry_packed_ = 0;
  entries_.push_back(Entry{std::string(name), 0, 0, 0, static_cast<std::uint32_t>(offset_)});
  std::string header;
  u32(header, kLocalSignature);
  u16(header, kVersion);
  u16(header, kFlags);
  u16(header, kDeflated);
  u16(header, kDosTime);
  u16(header, kDosDate);
  u32(header, 0);  // check sum and sizes: in the descriptor
  u32(header, 0);
  u32(header, 0);
  u16(header, static_cast<std::uint16_t>(name.size()));
  u16(header, 0);  // no extra field
  header.append(name);
  put(header);
}

void ZipWriter::packed(std::string_view bytes) {
  entry_packed_ += bytes.size();
  put(bytes);
}

void ZipWriter::end(std::uint32_t crc, std::uint64_t size) {
  check_fits(size);
  Entry& entry = entries_.back();
  entry.crc = crc;
  entry.packed_size = static_cast<std::uint32_t>(entry_packed_);
  entry.size = static_cast<std::uint32_t>(size);
  std::string descriptor;
  u32(descriptor, kDescriptorSignature);
  u32(descriptor, entry.crc);
  u32(descriptor, entry.packed_size);
  u32(descriptor, entry.size);
  put(descriptor);
}

void ZipWriter::finish() {
  const std::uint64_t directory_at = offset_;
  std::string directory;
  for (const Entry& entry : entries_) {
    u32(directory, kCentralSignature);
    u16(directory, kVersion);  // made by: MS-DOS attributes, 2.0
    u16(directory, kVersion);
    u16(directory, kFlags);
    u16(directory, kDeflated);
    u16(directory, kDosTime);
    u16(directory, kDosDate);
    u32(directory, entry.crc);
    u32(directory, entry.packed_size);
    u32(directory, entry.size);
    u16(directory, static_cast<std::uint16_t>(entry.name.size()));
    u16(directory, 0);  // extra field
    u16(directory, 0);  // comment
    u16(directory, 0);  // disk
    u16(directory, 0);  // internal attributes
    u32(directory, 0);  // external attributes
    u32(directory, entry.offset);
    directory.append(entry.name);
  }
  put(directory);
  std::string end;
  u32(end, kEndSignature);
  u16(end, 0);  // this disk
  u16(end, 0);  // the directory's disk
  u16(end, static_cast<std::uint16_t>(entries_.size()));
  u16(end, static_cast<std::uint16_t>(entries_.size()));
  u32(end, static_cast<std::uint32_t>(directory.size()));
  u32(end, static_cast<std::uint32_t>(directory_at));
  u16(end, 0);  // no comment
  put(end);
  flush();
}

}  // namespace vantorel
