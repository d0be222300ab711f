#include "export/core/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "export/core/table_read_error.h"
#include "export/core/zip_format.h"

namespace vantorel {
namespace {

using namespace zip_format;

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;

[[noreturn]] void fail(const std::string& what) { throw TableReadError("the workbook " + what); }

std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

}  // namespace

ZipArchive::ZipArchive(std::string_view bytes, const ZipLimits& limits)
    : bytes_(bytes), limits_(limits) {
  // The end record is the last 22 bytes unless a comment follows it (at most 65535 bytes).
  if (bytes.size() < kEndSize) fail("is too short to be a zip archive");
  std::size_t end = std::string_view::npos;
  const std::size_t lowest =
      bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    if (u32(bytes, at) == kEndSignature && at + kEndSize + u16(bytes, at + 20) == bytes.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) fail("has no zip directory");
  const std::size_t count = u16(bytes, end + 10);
  const std::uint32_t directory_size = u32(bytes, end + 12);
  const std::uint32_t directory_at = u32(bytes, end + 16);
  if (count == 0xFFFF || directory_at == 0xFFFFFFFF) fail("is a zip64 archive");
  if (u16(bytes, end + 4) != 0 || u16(bytes, end + 6) != 0 || u16(bytes, end + 8) != count) {
    fail("spans several disks");
  }
  if (count > limits.max_entries) fail("lists more entries than a workbook has");
  if (std::uint64_t{directory_at} + directory_size > end) fail("has a damaged zip directory");
  std::size_t at = directory_at;
  const std::size_t stop = directory_at + directory_size;
  for (std::size_t n = 0; n < count; ++n) {
    if (at + kCentralSize > stop || u32(bytes, at) != kCentralSignature) {
      fail("has a damaged zip directory");
    }
    const std::uint16_t flags = u16(bytes, at + 8);
    Entry entry;
    entry.method = u16(bytes, at + 10);
    entry.crc = u32(bytes, at + 16);
    entry.packed_size = u32(bytes, at + 20);
    entry.size = u32(bytes, at + 24);
    entry.local_offset = u32(bytes, at + 42);
    const std::size_t name_size = u16(bytes, at + 28);
    const std::size_t tail = name_size + u16(bytes, at + 30) + u16(bytes, at + 32);
    if (at + kCentralSize + tail > stop) fail("has a damaged zip directory");
    entry.name.assign(bytes.substr(at + kCentralSize, name_size));
    if (flags & 1) fail("holds an encrypted entry");
    if (entry.packed_size == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
        entry.local_offset == 0xFFFFFFFF) {
      fail("is a zip64 archive");
    }
    entries_.push_back(std::move(entry));
    at += kCentralSize + tail;
  }
}

const ZipArchive::Entry* ZipArchive::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

struct ZipArchive::Stream::State {
  std::string_view packed;
  std::uint16_t method;
  std::uint32_t crc_expected;
  std::uint64_t size;  // as the directory says
  std::uint64_t out = 0;
  std::uint32_t crc = 0;
  z_stream z{};
  bool inflating = false;
  bool ended = false;
  ~State() {
    if (inflating) inflateEnd(&z);
  }
};

ZipArchive::Stream::Stream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipArchive::Stream::~Stream() = default;
ZipArchive::Stream::Stream(Stream&&) noexcept = default;

ZipArchive::Stream ZipArchive::open(std::string_view name) const {
  const Entry* entry = find(name);
  if (!entry) fail("has no entry " + std::string(name));
  if (entry->method != kStored && entry->method != kDeflated) {
    fail("packs " + entry->name + " in a way a workbook does not");
  }
  if (entry->size > limits_.max_entry_bytes) fail("has an entry larger than the limit");
  const std::uint64_t local = entry->local_offset;
  if (local + kLocalSize > bytes_.size() || u32(bytes_, local) != kLocalSignature) {
    fail("has a damaged entry " + entry->name);
  }
  const std::uint64_t data = local + kLocalSize + u16(bytes_, local + 26) + u16(bytes_, local + 28);
  if (data + entry->packed_size > bytes_.size()) fail("has a damaged entry " + entry->name);
  auto state = std::make_unique<Stream::State>();
  state->packed = bytes_.substr(data, entry->packed_size);
  state->method = entry->method;
  state->crc_expected = entry->crc;
  state->size = entry->size;
  if (entry->method == kDeflated) {
    if (inflateInit2(&state->z, -MAX_WBITS) != Z_OK) fail("cannot be inflated");
    state->inflating = true;
    state->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(state->packed.data()));
    state->z.avail_in = static_cast<uInt>(state->packed.size());
  }
  return Stream(std::move(state));
}

std::size_t ZipArchive::Stream::read(char* to, std::size_t room) {
  State& s = *state_;
  if (s.ended || room == 0) return 0;
  // Never more than the directory says: a longer entry is damaged, and is stopped there.
  room = static_cast<std::size_t>(std::min<std::uint64_t>(room, s.size - s.out + 1));
  std::size_t got = 0;
  if (s.method == kStored) {
    if (s.packed.size() != s.size) fail("has a damaged stored entry");
    got = std::min<std::size_t>(room, static_cast<std::size_t>(s.size - s.out));
    std::memcpy(to, s.packed.data() + s.out, got);
  } else {
    s.z.next_out = reinterpret_cast<Bytef*>(to);
    s.z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, 1u << 30));
    // A block's header may bring no byte out: go on until some come or the data ends.
    for (;;) {
      const int result = inflate(&s.z, Z_NO_FLUSH);
      got = static_cast<std::size_t>(reinterpret_cast<char*>(s.z.next_out) - to);
      if (result == Z_STREAM_END) {
        s.ended = true;
        break;
      }
      if ((result != Z_OK && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && got == 0)) {
        fail("holds damaged compressed data");
      }
      if (got > 0) break;
    }
  }
  s.out += got;
  if (s.out > s.size) fail("has an entry longer than its directory says");
  s.crc = static_cast<std::uint32_t>(
      crc32(s.crc, reinterpret_cast<const Bytef*>(to), static_cast<uInt>(got)));
  if (s.out == s.size && s.method == kStored) s.ended = true;
  if (s.ended) {
    if (s.out != s.size) fail("has an entry shorter than its directory says");
    if (s.crc != s.crc_expected) fail("has an entry that fails its check sum");
  }
  return got;
}

}  // namespace vantorel
