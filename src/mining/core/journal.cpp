/*
 * Turns each change of a crawl into a framed, checksummed record, and turns such records back into
 * the table and the crawl's state. The writer's change methods build a payload and record() frames
 * it into buffer_; it reaches the file only when flush() or sync() calls write_buffer(). On the
 * way back, replay_journal() loads the file and replay_journal_bytes() applies records in order
 * until the first that does not fit, then works out which requests must go again. The whole_bytes
 * it returns tells a writer that goes on where to cut the file.
 */
#include "mining/core/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "app/core/atomic_file.h"
#include "app/core/xdg_folder.h"
#include "mining/core/excluded_words.h"
#include "mining/core/suffix_table.h"
#include "mining/core/table_columns.h"
#include "mining/core/table_sort.h"

namespace vantorel {
namespace {

// The version follows the trailing space directly, so comparing this many bytes recognises a
// journal of whatever version.
constexpr std::string_view kMagic = "VANTOREL-JOURNAL ";
// A record larger than this is taken for damage, not read.
constexpr std::uint32_t kMaxRecord = 1u << 30;

// Table-driven CRC-32, one byte a step; the text "123456789" gives 0xCBF43926. The result is
// stored in each record, so any change here makes existing journals end their replay at the first
// record.
std::uint32_t crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Low byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Negative numbers keep their bit pattern, which Fields::i32() turns back: -1 is written as four
// FF bytes.
void put(std::string& out, std::int32_t v) { put_u32(out, static_cast<std::uint32_t>(v)); }
// The length counts bytes, so the text may hold any byte: "ab" becomes 02 00 00 00 61 62.
void put(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// A record's fields: numbers as u32, texts with their length first.
template <typename... Field>
std::string fields(const Field&... field) {
  // The comma fold runs left to right, so the bytes follow the argument order. Nothing in the
  // payload names a field; the replay must read them in the same order with the same types.
  std::string out;
  (put(out, field), ...);
  return out;
}

// Reads the fields of one payload; any overrun marks it damaged.
class Fields {
 public:
  // Holds only a view: the payload's bytes must outlive the reader.
  explicit Fields(std::string_view data) : data_(data) {}
  std::uint32_t u32() {
    if (data_.size() < 4) return fail();
    std::uint32_t v = 0;
    // Goes through unsigned char because a negative char would fill the higher bytes with ones.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(data_[i])} << (8 * i);
    data_.remove_prefix(4);
    return v;
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::string text() {
    const std::uint32_t n = u32();
    // The length is compared with what is left before anything is cut, so a length of 10 with 3
    // bytes left marks the payload damaged instead of running past its end.
    if (!ok_ || data_.size() < n) return fail(), std::string();
    std::string out(data_.substr(0, n));
    data_.remove_prefix(n);
    return out;
  }
  // True only once the whole payload is consumed, so it is to be asked after the last field;
  // left-over bytes count as damage too.
  bool ok() const { return ok_ && data_.empty(); }
  // Nothing left to read: a field added by a later version of a record is absent.
  bool at_end() const { return data_.empty(); }

 private:
  // Emptying data_ makes the later number reads return 0 and at_end() true, while ok_ stays false.
  // A caller can therefore read all its fields in a row and test ok() once at the end.
  std::uint32_t fail() {
    ok_ = false;
    data_ = {};
    return 0;
  }
  std::string_view data_;
  bool ok_ = true;
};

// Reads errno, so it must run before another call can change it; callers that hold a saved error
// put it back into errno first.
std::string error_text(const std::string& what, const std::string& path) {
  return what + " " + file_error_text(path, errno);
}

}  // namespace

// Keeping 0 bytes empties a file already there and makes the shared constructor write a fresh
// header line.
JournalWriter::JournalWriter(std::string path) : JournalWriter(std::move(path), O_CREAT, 0) {}

// Without O_CREAT a missing file is an error. A finished replay's whole_bytes covers at least the
// header line, so no second header is written.
JournalWriter::JournalWriter(std::string path, const JournalReplay& replay)
    : JournalWriter(std::move(path), 0, replay.whole_bytes) {}

JournalWriter::JournalWriter(std::string path, int flags, std::uint64_t keep_bytes)
    : path_(std::move(path)) {
  // With O_APPEND each write lands at the current end, so nothing has to seek after the file is
  // cut below.
  fd_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | flags, 0600));
  if (!fd_) throw JournalError(error_text("Cannot open the journal", path_));
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0)
    throw JournalError(error_text("Cannot open the journal", path_));
  // Only ever shortens. With 500 bytes in the file and 480 whole ones the last 20 go; a replay
  // stops at a torn record and would never reach anything appended behind it.
  if (static_cast<std::uint64_t>(st.st_size) > keep_bytes) {
    if (::ftruncate(fd_.get(), static_cast<off_t>(keep_bytes)) != 0)
      throw JournalError(error_text("Cannot write the journal", path_));
  }
  // Written at once, so a file that cannot take the header fails here in the constructor.
  if (keep_bytes == 0) {
    buffer_.append(kMagic);
    buffer_.append(std::to_string(kJournalVersion));
    buffer_.push_back('\n');
    flush(true);
  }
  // Started last: if anything above throws, there is no running thread left whose std::thread
  // would end the program when destroyed.
  syncer_ = std::thread([this] { sync_in_background(); });
}

JournalWriter::~JournalWriter() {
  {
    // Set under the lock, so the change cannot slip in between the thread's test of its condition
    // and its going to sleep.
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  // The thread uses fd_, so it must have ended before the members are destroyed. After the join
  // its last error is also final, and the flush below picks it up.
  syncer_.join();
  try {
    flush(true);
  } catch (const JournalError&) {
    // Nothing more can be kept; the owner has been told of write failures before.
  }
}

void JournalWriter::sync_in_background() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return durable_asked_ || closing_; });
    // A request made before closing is still carried out.
    if (!durable_asked_) return;
    // Cleared before the disk work, so a request arriving during it is seen on the next turn.
    // Requests made before the thread wakes merge into one.
    durable_asked_ = false;
    // The lock is not held during fdatasync; otherwise sync() would wait for the disk when it
    // takes the mutex.
    lock.unlock();
    const int error = ::fdatasync(fd_.get()) == 0 ? 0 : errno;
    lock.lock();
    // The first error is kept until the owner's thread collects it; later ones do not replace it.
    if (error != 0 && background_error_ == 0) background_error_ = error;
  }
}

void JournalWriter::throw_background_error() {
  int error = 0;
  {
    const std::lock_guard lock(mutex_);
    // Taking the error also clears it, so one failure is thrown once.
    error = std::exchange(background_error_, 0);
  }
  if (error != 0) {
    errno = error;
    throw JournalError(error_text("Cannot write the journal", path_));
  }
}

void JournalWriter::record(char type, std::string_view data) {
  // The type byte is part of the payload, so both the length and the checksum cover it. A
  // row_handled record has 1 + 4 payload bytes and takes 13 bytes in the file with its two header
  // numbers.
  const std::string payload = std::string(1, type).append(data);
  put_u32(buffer_, static_cast<std::uint32_t>(payload.size()));
  put_u32(buffer_, crc32(payload));
  buffer_.append(payload);
}

void JournalWriter::started(const CrawlSettings& settings) {
  std::string f =
      fields(settings.seed, settings.delay, settings.expansion ? 1 : 0, settings.filter ? 1 : 0);
  // Each later field is written only when it or one after it is set, so a crawl without
  // them is journaled as before: suggestions, suggestions alone, then the walk's limits (depth,
  // rows, the excluded words joined by ",").
  const WalkLimits& limits = settings.limits;
  const bool limited = limits.any();
  // Fields are told apart only by position, so one that is set forces out those before it. With
  // just a depth limit, both suggestion flags are written as 0 and then all three limit fields
  // follow.
  if (settings.suggest || settings.suggest_only || limited) put(f, settings.suggest ? 1 : 0);
  if (settings.suggest_only || limited) put(f, settings.suggest_only ? 1 : 0);
  if (limited) {
    put(f, limits.max_depth);
    put(f, limits.max_rows);
    // The joined string is a temporary that lives until put() returns, which is long enough for
    // the view of it.
    put(f, std::string_view(join_words(limits.exclude)));
  }
  record('S', f);
}

// Serials must arrive without gaps or repeats: the replay ends at a row whose serial is not one
// above the last.
void JournalWriter::row_added(std::int32_t serial, std::string_view keyword,
                              const RowOrigin& origin) {
  record('A', fields(serial, keyword, static_cast<std::int32_t>(origin.source), origin.parent,
                     origin.depth));
}

void JournalWriter::count_set(std::int32_t serial, std::string_view count) {
  record('C', fields(serial, count));
}

void JournalWriter::row_handled(std::int32_t serial) { record('H', fields(serial)); }

void JournalWriter::suffix_handled(std::int32_t suffixround, std::int32_t suffixindex) {
  record('X', fields(suffixround, suffixindex));
}

void JournalWriter::suggestions_handled(QueryKey key) {
  record('G', fields(key.serial, key.suffix));
}

void JournalWriter::row_deleted(std::int32_t serial) { record('D', fields(serial)); }

// The list must name every row in the table exactly once, or the replay ends at this record.
void JournalWriter::reordered(const std::vector<std::int32_t>& serials) {
  std::string f;
  // One count and one number per row: 3 rows take 16 bytes.
  f.reserve(4 + 4 * serials.size());
  put_u32(f, static_cast<std::uint32_t>(serials.size()));
  for (const std::int32_t s : serials) put(f, s);
  record('O', f);
}

// The resulting order is not stored; the replay sorts its own table again at this point. A change
// to how sortlist orders rows would change what existing journals give back.
void JournalWriter::sorted(std::int32_t column) { record('B', fields(column)); }

void JournalWriter::positions(std::int32_t walkindex, std::int32_t suffixround,
                              std::int32_t suffixindex) {
  record('W', fields(walkindex, suffixround, suffixindex));
}

// This record and the next two have no fields; the payload is the type byte alone.
void JournalWriter::completed() { record('Q', {}); }

void JournalWriter::stopped() { record('T', {}); }

void JournalWriter::resumed() { record('R', {}); }

void JournalWriter::write_buffer() {
  if (buffer_.empty()) return;
  const int error = write_all(fd_.get(), buffer_);
  // Dropped even when the write failed: part of it may already be in the file, and a later flush
  // would repeat those bytes.
  buffer_.clear();
  if (error != 0) {
    errno = error;
    throw JournalError(error_text("Cannot write the journal", path_));
  }
  unsynced_ = true;
}

void JournalWriter::flush(bool durable) {
  // A background failure is thrown before the buffer is touched, so the records stay buffered for
  // the next call.
  throw_background_error();
  write_buffer();
  if (!durable || !unsynced_) return;
  if (::fdatasync(fd_.get()) != 0)
    throw JournalError(error_text("Cannot write the journal", path_));
  // Reached only on success; after a failed fdatasync the next durable flush tries again.
  unsynced_ = false;
}

// Each call writes the buffer, but disk requests are spaced by the interval. With the last one at
// 5000 and an interval of 1000, a call at 5600 only writes, and one at 6000 asks again.
void JournalWriter::sync(std::int64_t now_ms, std::int64_t interval_ms) {
  flush(false);
  // Nothing written since the last request: no disk work, no wake-up.
  if (!unsynced_ || now_ms - last_durable_ms_ < interval_ms) return;
  last_durable_ms_ = now_ms;
  unsynced_ = false;
  {
    const std::lock_guard lock(mutex_);
    durable_asked_ = true;
  }
  wake_.notify_one();
}

JournalReplay replay_journal(const std::string& path, KeywordTable& table) {
  std::string bytes;
  try {
    // Without blocking, so that a pipe is refused rather than waited on.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
      throw FileError(file_error_text(path, errno));
    }
    // Checked on the open descriptor, not the path, so the file examined is the one that is read.
    if (!S_ISREG(st.st_mode)) throw FileError(file_error_text(path, "not a regular file"));
    if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes) {
      throw FileError(file_error_text(path, EFBIG));
    }
    // The limit is passed again because the file may have grown since its size was taken.
    bytes = read_file(fd.get(), path, kMaxJournalBytes);
  } catch (const FileError& e) {
    // Turns file errors into JournalError, so callers have one type to catch.
    throw JournalError(std::string("Cannot read the journal ") + e.what());
  }
  return replay_journal_bytes(bytes, table, path);
}

JournalReplay replay_journal_bytes(std::string_view bytes, KeywordTable& table,
                                   const std::string& name) {
  const std::size_t line_end = bytes.find('\n');
  // Without a newline line_end is npos and the whole input counts as the first line, with no
  // records after it. Empty input fails the magic test.
  const std::string_view line = bytes.substr(0, line_end);
  if (line.substr(0, kMagic.size()) != kMagic) {
    throw JournalError("'" + name + "' is not a crawl journal");
  }
  const std::string version_text(line.substr(kMagic.size()));
  const long version = std::strtol(version_text.c_str(), nullptr, 10);
  // Older formats are let through: fields missing at a record's end keep their defaults below.
  if (version > kJournalVersion) {
    throw JournalError("'" + name + "' was written by a newer version (journal format " +
                       std::to_string(version) + "); this one reads format " +
                       std::to_string(kJournalVersion));
  }
  const std::string_view data =
      line_end == std::string_view::npos ? std::string_view() : bytes.substr(line_end + 1);

  // Emptied only after the header is accepted, so the errors thrown above leave the caller's table
  // as it was.
  table.remove_all_rows();
  table.rowserial = 0;
  table.querydone = 0;
  JournalReplay r;
  // Sets swallow repeated records and make the handled lists come out in ascending order.
  std::set<std::int32_t> handled_rows;
  std::set<std::int32_t> handled_suffixes;
  std::set<QueryKey> handled_suggestions;
  // Applies one whole record; false for one that ends the replay (damage, or a record
  // unknown to this version), which is then not counted as replayed.
  auto apply = [&](std::string_view payload) -> bool {
    // The loop below refuses empty payloads, so the type byte exists. Cases check their fields
    // before changing the table, so a refused record leaves no half-made change; for 'B' sortlist
    // has the last word.
    Fields f(payload.substr(1));
    switch (payload[0]) {
      case 'S': {
        CrawlSettings s;
        s.seed = f.text();
        s.delay = f.i32();
        s.expansion = f.u32() != 0;
        s.filter = f.u32() != 0;
        if (!f.at_end()) s.suggest = f.u32() != 0;
        if (!f.at_end()) s.suggest_only = f.u32() != 0;
        if (!f.at_end()) {
          s.limits.max_depth = f.i32();
          s.limits.max_rows = f.i32();
          s.limits.exclude = split_words(f.text());
        }
        // A delay or a limit the program never writes is damage: the crawl is built from them.
        if (!f.ok() || !CrawlSettings::valid_delay(s.delay) ||
            (s.limits.max_depth != 0 && !WalkLimits::valid_depth(s.limits.max_depth)) ||
            (s.limits.max_rows != 0 && !WalkLimits::valid_rows(s.limits.max_rows))) {
          return false;
        }
        // A start record begins anew: rows, positions and handled sets of an earlier crawl in the
        // same file are dropped. Resetting r also clears whole_bytes, which the loop sets again
        // once this record is accepted.
        table.remove_all_rows();
        table.rowserial = 0;
        table.querydone = 0;
        r = JournalReplay{};
        r.settings = std::move(s);
        r.started = true;
        table.origin_seed = r.settings.seed;
        handled_rows.clear();
        handled_suffixes.clear();
        handled_suggestions.clear();
        break;
      }
      case 'A': {
        const std::int32_t serial = f.i32();
        const std::string keyword = f.text();
        RowOrigin origin;
        if (!f.at_end()) {
          const std::uint32_t source = f.u32();
          origin.parent = f.i32();
          origin.depth = f.i32();
          // Tested before the cast, so a number beyond the last enumerator never becomes a
          // RowSource.
          if (source > static_cast<std::uint32_t>(RowSource::other)) return false;
          origin.source = static_cast<RowSource>(source);
        }
        // With rowserial at 7 only serial 8 passes. Later records name rows by serial, so after a
        // gap or repeat they could reach the wrong row.
        if (!f.ok() || serial != table.rowserial + 1) return false;
        table.add_row(keyword, origin);
        break;
      }
      case 'C': {
        const std::int32_t serial = f.i32();
        std::string count = f.text();
        const std::int32_t row = table.index_of_serial(serial);
        if (!f.ok()) return false;
        // A count for a serial that has no row, such as one deleted earlier, is skipped and the
        // replay goes on.
        if (row >= 0) table.set_count(row, std::move(count));
        break;
      }
      case 'H': {
        const std::int32_t serial = f.i32();
        if (!f.ok()) return false;
        // Serial 0 stands for the seed, as rows are numbered from 1.
        if (serial == 0) r.seed_handled = true;
        handled_rows.insert(serial);
        break;
      }
      case 'X': {
        // The round is read only to step past it; handled suffixes are told apart by index alone.
        f.i32();
        const std::int32_t index = f.i32();
        if (!f.ok()) return false;
        handled_suffixes.insert(index);
        break;
      }
      // Row keys are compared with rowserial, not the row count, so a row deleted since still
      // passes: after 10 additions and 2 deletions serial 10 is valid though 8 rows remain.
      case 'G': {
        QueryKey key;
        key.serial = f.i32();
        key.suffix = f.i32();
        // A key the program never writes is damage: the seed, a row added so far, a suffix.
        const bool row = key.suffix == 0 && key.serial >= 0 && key.serial <= table.rowserial;
        const bool suffix = key.serial == 0 && key.suffix > 0 &&
                            key.suffix < static_cast<std::int32_t>(kSuffixCount);
        if (!f.ok() || !(row || suffix)) return false;
        handled_suggestions.insert(key);
        break;
      }
      case 'D': {
        const std::int32_t serial = f.i32();
        const std::int32_t row = table.index_of_serial(serial);
        if (!f.ok()) return false;
        if (row >= 0) table.delete_row(row);
        break;
      }
      case 'O': {
        const std::uint32_t n = f.u32();
        // Tested before anything is reserved, so a damaged count cannot ask for a huge allocation.
        if (n != static_cast<std::uint32_t>(table.row_count())) return false;
        std::vector<std::int32_t> order;
        order.reserve(n);
        std::vector<bool> taken(n, false);
        for (std::uint32_t k = 0; k < n; ++k) {
          const std::int32_t row = table.index_of_serial(f.i32());
          // As the count equals the number of rows, refusing unknown and repeated rows leaves a
          // complete permutation. If rows stand as serials 1, 2, 3, a record of 3, 1, 2 gives the
          // old positions 2, 0, 1.
          if (row < 0 || taken[static_cast<std::size_t>(row)]) return false;
          taken[static_cast<std::size_t>(row)] = true;
          order.push_back(row);
        }
        if (!f.ok()) return false;
        table.reorder(order);
        break;
      }
      case 'B': {
        const std::int32_t column = f.i32();
        // Only a sort that moved the rows is written, so one that is given up is damage; so is
        // a column no sort is by (the keyword's, or none).
        const bool sortable =
            column >= 0 && column != 1 && static_cast<std::size_t>(column) < kColumnCount;
        if (!f.ok() || !sortable || !sortlist(table, column, 1, true)) {
          return false;
        }
        break;
      }
      case 'W': {
        const std::int32_t walk = f.i32();
        const std::int32_t round = f.i32();
        const std::int32_t index = f.i32();
        // The walk position has no upper bound here; later records may still delete rows, so the
        // loops after the replay limit it to the row count.
        const bool in_range = walk >= 0 && round >= 1 && index >= 1 &&
                              index < static_cast<std::int32_t>(kSuffixCount);
        if (!f.ok() || !in_range) return false;
        r.walkindex = walk;
        r.suffixround = round;
        r.suffixindex = index;
        break;
      }
      case 'Q':
        r.complete = true;
        table.querydone = 1;
        break;
      case 'T':
        r.stopped = true;
        break;
      case 'R':
        r.stopped = false;
        break;
      default:
        // Its length would allow stepping over it, but it may have changed something that later
        // records build on.
        return false;  // unknown to this version: read no further
    }
    return true;
  };
  const std::uint64_t header_bytes = bytes.size() - data.size();
  r.whole_bytes = header_bytes;
  std::size_t at = 0;
  // The position never passes the end, so the subtraction cannot wrap. Fewer than 8 bytes left
  // cannot hold a length and a checksum.
  while (data.size() - at >= 8) {
    Fields head(data.substr(at, 8));
    const std::uint32_t size = head.u32();
    const std::uint32_t crc = head.u32();
    // The size must fit in what follows the 8 header bytes: with 100 bytes left, a size of 93 is
    // torn because only 92 remain.
    if (size == 0 || size > kMaxRecord || data.size() - at - 8 < size) break;  // torn
    const std::string_view payload = data.substr(at + 8, size);
    if (crc32(payload) != crc || !apply(payload)) break;  // damaged
    // Moves on only after the record was applied, so a refused one stays outside whole_bytes and a
    // writer that goes on cuts it off.
    at += 8 + size;
    r.whole_bytes = header_bytes + at;
  }
  // Rows before the walk position were requested; those never handled go again.
  for (std::int32_t i = 0; i < std::min(r.walkindex, table.row_count()); ++i) {
    const std::int32_t serial = table.row(i).serial;
    // With the walk at 3, rows of serials 1, 2, 5 before it and pages handled for 1 and 5, serial
    // 2 is listed.
    if (!handled_rows.count(serial)) r.unhandled_rows.push_back(serial);
  }
  // The seed is reported through seed_handled, so its 0 must not appear among the row serials.
  handled_rows.erase(0);
  r.handled_rows.assign(handled_rows.begin(), handled_rows.end());
  // Position 1 is the starting value, at which the loop lists nothing. At 4, with 2 and 4 handled,
  // it lists 3.
  for (std::int32_t index = 2; index <= r.suffixindex; ++index) {
    if (!handled_suffixes.count(index)) r.unhandled_suffixes.push_back(index);
  }
  if (r.settings.suggest) {
    // What was asked for is what the pages were asked for: the seed, the rows before the walk
    // position and the suffixes up to the expansion's.
    auto ask_again = [&](QueryKey key) {
      if (!handled_suggestions.count(key)) r.unhandled_suggestions.push_back(key);
    };
    // Keys are {0, 0} for the seed, {serial, 0} for a row and {0, index} for a suffix.
    ask_again(QueryKey{0, 0});
    for (std::int32_t i = 0; i < std::min(r.walkindex, table.row_count()); ++i) {
      ask_again(QueryKey{table.row(i).serial, 0});
    }
    // The walk stands on the last row once it has asked for it: a row whose page was read is
    // not asked again, so its suggestions are asked here.
    if (r.walkindex >= 0 && r.walkindex < table.row_count()) {
      const std::int32_t serial = table.row(r.walkindex).serial;
      if (handled_rows.count(serial)) ask_again(QueryKey{serial, 0});
    }
    for (std::int32_t index = 2; index <= r.suffixindex; ++index) ask_again(QueryKey{0, index});
    r.handled_suggestions.assign(handled_suggestions.begin(), handled_suggestions.end());
  }
  return r;
}

std::string window_journal_path(int slot) {
  // Slot 1 and anything below share the plain name; slot 2 gives "journal-2".
  const std::string name = slot <= 1 ? "journal" : "journal-" + std::to_string(slot);
  return (xdg_folder("XDG_STATE_HOME", ".local/state") / "vantorel" / name).string();
}

void make_journal_folder(const std::string& file, bool private_folder) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // The optional holds the text of what went wrong; an empty one means the folder is ready.
  if (const std::optional<std::string> problem =
          private_folder ? make_private_folder(folder) : make_missing_folders(folder)) {
    throw JournalError("Cannot create the journal folder " + *problem);
  }
}

bool starts_as_journal(const std::string& path) noexcept {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  std::string head(kMagic.size(), '\0');
  const ssize_t n = ::read(fd.get(), head.data(), head.size());
  // A file shorter than the magic gives a smaller count and is no journal.
  return n == static_cast<ssize_t>(head.size()) && head == kMagic;
}

JournalFileKind journal_file_kind(const std::string& path) noexcept {
  struct stat st {};
  // stat follows links, so a link that leads to nothing counts as missing.
  if (::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? JournalFileKind::missing : JournalFileKind::unreadable;
  }
  if (!S_ISREG(st.st_mode)) return JournalFileKind::not_regular;
  // Sorted out here because an empty file has no magic and would otherwise end up as not_journal.
  if (st.st_size == 0) return JournalFileKind::empty;
  try {
    // The kind comes from a full replay into a table that is thrown away, so the cost grows with
    // the journal.
    KeywordTable table;
    return replay_journal(path, table).complete ? JournalFileKind::ended
                                                : JournalFileKind::unfinished;
  } catch (const JournalError&) {
    // A file that starts as a journal (of a newer version, or too large to read) is taken
    // for one that may go on; anything else that opens is a file of something else.
    if (!UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)))
      return JournalFileKind::unreadable;
    return starts_as_journal(path) ? JournalFileKind::unfinished : JournalFileKind::not_journal;
  } catch (...) {
    // Anything else, such as running out of memory, must be caught, since an exception leaving a
    // noexcept function ends the program.
    return JournalFileKind::unreadable;
  }
}

std::int32_t journal_rows(const std::string& path) noexcept {
  try {
    KeywordTable table;
    // A damaged tail does not make this 0: the rows replayed before it are counted.
    replay_journal(path, table);
    return table.row_count();
  } catch (...) {
    return 0;
  }
}

}  // namespace vantorel
