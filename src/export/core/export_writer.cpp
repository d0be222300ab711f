#include "export/core/export_writer.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "export/core/row_format.h"
#include "mining/core/table_columns.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Rows formatted as one piece: enough that handing pieces over costs little, few enough that
// the first reaches the disk soon and the threads end together.
constexpr std::int32_t kPieceRows = 8192;
// Threads that format beside the caller, at most.
constexpr unsigned kMaxFormatters = 4;

// The cores this process may run on (a CPU affinity mask may leave it fewer than the machine's).
unsigned usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Writes the lines of rows [first, end) at the start of the buffer; returns their length.
using FormatPiece =
    std::function<std::size_t(std::int32_t first, std::int32_t end, std::vector<char>& buffer)>;

// The table's lines in pieces, formatted ahead on a few threads of their own and taken in
// order. Only a few pieces are held at a time: a thread waits for the caller to take the
// piece before its own.
class PieceFormatter {
 public:
  PieceFormatter(const KeywordTable& table, FormatPiece format)
      : table_(table),
        format_(std::move(format)),
        pieces_((table.row_count() + kPieceRows - 1) / kPieceRows) {
    // A formatting thread a core, up to four: the caller mostly waits for the next piece, as
    // copying a piece into the file takes less than making it.
    const unsigned threads = pieces_ < 2 ? 0 : std::clamp(usable_cores(), 1u, kMaxFormatters);
    slots_.resize(std::max(1u, 2 * threads));
    for (unsigned t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those there are do the work, or else the caller
      }
    }
  }
  ~PieceFormatter() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  PieceFormatter(const PieceFormatter&) = delete;
  PieceFormatter& operator=(const PieceFormatter&) = delete;

  // The next piece's bytes, valid until the next call; empty after the last.
  std::string_view next() {
    if (taken_ == pieces_) return {};
    Slot& slot = slots_[static_cast<std::size_t>(taken_) % slots_.size()];
    if (threads_.empty()) {
      slot.size = format_(taken_ * kPieceRows, end_of(taken_), slot.buffer);
    } else {
      std::unique_lock lock(mutex_);
      released_ = taken_;  // the piece taken before is done with
      changed_.notify_all();
      changed_.wait(lock, [&] { return slot.piece == taken_ || failure_; });
      if (failure_) std::rethrow_exception(failure_);
    }
    ++taken_;
    return {slot.buffer.data(), slot.size};
  }

 private:
  struct Slot {
    std::vector<char> buffer;
    std::size_t size = 0;
    std::int32_t piece = -1;  // the piece it holds
  };

  std::int32_t end_of(std::int32_t piece) const {
    return std::min(table_.row_count(), (piece + 1) * kPieceRows);
  }

  void work() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && next_piece_ < pieces_) {
      const std::int32_t piece = next_piece_++;
      // Its slot is free once the caller is done with the piece that was there before.
      const auto slots = static_cast<std::int32_t>(slots_.size());
      changed_.wait(lock, [&] { return stopping_ || piece < released_ + slots; });
      if (stopping_) return;
      Slot& slot = slots_[static_cast<std::size_t>(piece % slots)];
      lock.unlock();
      std::size_t size = 0;
      std::exception_ptr failure;
      try {
        size = format_(piece * kPieceRows, end_of(piece), slot.buffer);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) {
        failure_ = failure;
        stopping_ = true;
      }
      slot.size = size;
      slot.piece = piece;
      changed_.notify_all();
    }
  }

  const KeywordTable& table_;
  const FormatPiece format_;
  const std::int32_t pieces_;
  std::vector<Slot> slots_;
  std::int32_t taken_ = 0;  // by the caller, who alone touches it
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int32_t next_piece_ = 0;  // the next piece a thread takes on
  std::int32_t released_ = 0;    // pieces the caller is done with
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

// A piece's lines as the form writes them.
FormatPiece piece_format(const ExportRows& rows, const ExportForm& form) {
  FormatPiece lines;
  if (form.origin_columns) {
    lines = [&rows, quote = form.quoted](std::int32_t first, std::int32_t end,
                                         std::vector<char>& buffer) {
      return format_origin_rows(rows.table, rows.origins, first, end, quote, buffer);
    };
  } else {
    lines = [&table = rows.table, quote = form.quoted](std::int32_t first, std::int32_t end,
                                                       std::vector<char>& buffer) {
      return format_rows(table, first, end, quote, buffer);
    };
  }
  if (!form.utf8) return lines;
  // A piece ends at a line's end, so it converts whole on the thread that made it.
  return
      [lines = std::move(lines)](std::int32_t first, std::int32_t end, std::vector<char>& buffer) {
        const std::size_t size = lines(first, end, buffer);
        const std::string text = gbk_to_utf8(std::string_view(buffer.data(), size));
        if (buffer.size() < text.size()) buffer.resize(text.size());
        std::copy(text.begin(), text.end(), buffer.begin());
        return text.size();
      };
}

// The byte-order mark and the header line the form starts with.
std::string file_start(const ExportForm& form) {
  std::string start;
  if (form.header) {
    start =
        (form.origin_columns ? export_header_line(kOriginColumns) : table_header_line()) + "\r\n";
  }
  return form.utf8 ? "\xEF\xBB\xBF" + gbk_to_utf8(start) : start;
}

class TextSink final : public ByteSink {
 public:
  explicit TextSink(std::string& text) : text_(text) {}
  void write(std::string_view bytes) override { text_.append(bytes); }

 private:
  std::string& text_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(AtomicFileWriter& file) : file_(file) {}
  void write(std::string_view bytes) override { file_.write(bytes); }

 private:
  AtomicFileWriter& file_;
};

}  // namespace

void write_rows(const ExportRows& rows, const ExportForm& form, ByteSink& out) {
  if (form.write) {
    form.write(rows, out);
    return;
  }
  out.write(file_start(form));
  PieceFormatter pieces(rows.table, piece_format(rows, form));
  for (std::string_view piece; !(piece = pieces.next()).empty();) out.write(piece);
}

std::string export_text(const ExportRows& rows, const ExportForm& form) {
  std::string text;
  text.reserve(static_cast<std::size_t>(rows.table.row_count()) * 32 + 64);
  TextSink sink(text);
  write_rows(rows, form, sink);
  return text;
}

void write_export_file(const std::string& path, const ExportRows& rows, const ExportForm& form) {
  // Made first: a target that is refused is refused before a row is formatted.
  AtomicFileWriter file(path, kExportWrite);
  FileSink sink(file);
  write_rows(rows, form, sink);
  file.finish();
}

std::string export_file_name(std::string_view chosen, const ExportForm& form) {
  return std::string(chosen).append(form.extension);
}

}  // namespace vantorel
