#include "export/core/export_writer.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "export/core/row_format.h"
#include "export/core/usable_cores.h"
#include "mining/core/table_columns.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Rows formatted as one piece: enough that handing pieces over costs little, few enough that a
// piece's bytes are still in the cache of the core that made them when they are written, and
// that the threads end together.
constexpr std::int32_t kPieceRows = 8192;
// Threads that format and write, the caller's among them, at most: past that the writes, one
// at a time, are what the export waits for.
constexpr unsigned kMaxWorkers = 4;
// Pieces held for each thread: one made while another waits to be written.
constexpr unsigned kSlotsPerWorker = 2;

// Writes the lines of rows [first, end) at the start of the buffer; returns their length.
using FormatPiece =
    std::function<std::size_t(std::int32_t first, std::int32_t end, std::vector<char>& buffer)>;

// The table's lines in pieces, formatted by a few threads into buffers held for them, a few
// pieces ahead of the one written next, and written in order, each by the thread that made it
// or else by one with nothing to make: no thread waits while there is a piece to make, and one
// held up by the system holds the others up only when it is making the piece they need. The
// sink is called from these threads one at a time, the pieces in order.
class PieceWriter {
 public:
  PieceWriter(const KeywordTable& table, FormatPiece format, ByteSink& out)
      : table_(table),
        format_(std::move(format)),
        out_(out),
        pieces_((table.row_count() + kPieceRows - 1) / kPieceRows) {}

  // Formats and writes every piece; rethrows the first failure of a format or a write, after
  // the other threads have stopped.
  void run() {
    const unsigned workers = std::min<unsigned>(std::clamp(usable_cores(), 1u, kMaxWorkers),
                                                static_cast<unsigned>(pieces_));
    slots_.resize(std::max(1u, kSlotsPerWorker * workers));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < workers; ++t) {
      try {
        helpers.emplace_back([this, t] { work(t); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those there are do the work
      }
    }
    work(0);
    for (std::thread& helper : helpers) helper.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Slot {
    std::vector<char> buffer;
    std::size_t size = 0;
    std::int32_t piece = -1;  // the piece made in it, once made
    unsigned maker = 0;       // the thread that made it
  };

  Slot& slot_of(std::int32_t piece) {
    return slots_[static_cast<std::size_t>(piece) % slots_.size()];
  }

  // A thread starts writing when a piece it made is next, so that its bytes are copied from
  // the cache they were made in, or when it has no piece to make, as when the one that made
  // the next is held up; once writing, it writes on as long as the next piece is there, as
  // the writes are what the export waits for when there are more threads than they keep busy.
  void work(unsigned self) {
    std::unique_lock lock(mutex_);
    while (!failure_ && written_ < pieces_) {
      try {
        if (may_write(self)) {
          writing_ = true;
          do {
            const Slot& slot = slot_of(written_);
            lock.unlock();
            out_.write(std::string_view(slot.buffer.data(), slot.size));
            lock.lock();
            ++written_;  // its slot is free for the piece that many after it
            changed_.notify_all();
          } while (!failure_ && written_ < pieces_ && slot_of(written_).piece == written_);
          writing_ = false;
        } else if (may_format()) {
          const std::int32_t piece = next_++;
          Slot& slot = slot_of(piece);
          lock.unlock();
          const std::size_t size = format_(piece * kPieceRows, end_of(piece), slot.buffer);
          lock.lock();
          slot.size = size;
          slot.maker = self;
          slot.piece = piece;
          changed_.notify_all();
        } else {
          changed_.wait(lock);
        }
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!failure_) failure_ = std::current_exception();
        changed_.notify_all();
      }
    }
  }

  bool may_format() const {
    return next_ < pieces_ && next_ < written_ + static_cast<std::int32_t>(slots_.size());
  }
  // The next piece is made and no thread writes: true when this thread made it, or when it
  // has no piece to make.
  bool may_write(unsigned self) {
    if (writing_ || written_ >= pieces_) return false;
    const Slot& slot = slot_of(written_);
    return slot.piece == written_ && (slot.maker == self || !may_format());
  }

  std::int32_t end_of(std::int32_t piece) const {
    return std::min(table_.row_count(), (piece + 1) * kPieceRows);
  }

  const KeywordTable& table_;
  const FormatPiece format_;
  ByteSink& out_;
  const std::int32_t pieces_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int32_t next_ = 0;     // the next piece a thread takes on
  std::int32_t written_ = 0;  // pieces written
  bool writing_ = false;      // a thread is writing
  std::exception_ptr failure_;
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
  PieceWriter(rows.table, piece_format(rows, form), out).run();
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
