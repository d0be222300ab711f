// Deflating a long stream fast: the bytes are cut into chunks of a fixed size, deflated by a few
// threads at once and written in order, as one raw deflate stream. Each chunk is deflated with
// the 32 KiB before it as its dictionary and ends on a byte boundary (a sync flush), the last
// one ends the stream; the check sums of the chunks are joined. The output depends only on the
// bytes and the chunk size, never on the number of threads. At most a few chunks are held at
// once, so memory stays small however long the stream.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/core/export_rows.h"

namespace vantorel {

struct DeflateOptions {
  unsigned threads = 0;  // deflating threads; 0: all on the caller's thread
  std::size_t chunk_bytes = 512 * 1024;
};

class ChunkedDeflate {
  // A chunk of the stream and what it is deflated to.
  struct Chunk {
    std::string input;
    std::string dictionary;  // the stream's bytes just before `input`, at most a window's
    bool last = false;
    std::string output;  // the first `packed` bytes
    std::size_t packed = 0;
    std::uint32_t crc = 0;  // of `input`
    bool done = false;
    std::exception_ptr error;
  };

 public:
  // Deflated bytes go to `out`, in order.
  ChunkedDeflate(ByteSink& out, const DeflateOptions& options);
  // Stops the threads and waits for them, whatever happened.
  ~ChunkedDeflate();
  ChunkedDeflate(const ChunkedDeflate&) = delete;
  ChunkedDeflate& operator=(const ChunkedDeflate&) = delete;

  // Where the caller appends the stream's next bytes; call take() when it has grown.
  std::string& text() { return current_->input; }
  // Hands on the full chunks of text(), keeping the rest. Cheap when there are none.
  void take() {
    if (current_->input.size() >= chunk_bytes_) cut();
  }
  // The stream's bytes so far.
  std::uint64_t size() const { return done_size_ + current_->input.size(); }

  struct Sum {
    std::uint32_t crc;
    std::uint64_t size;
  };
  // Deflates the rest, ends the stream and waits until all is written. Throws the FileError of
  // any thread.
  Sum finish();

 private:
  class Deflater;
  void cut();
  void stop_threads();
  void submit(std::unique_ptr<Chunk> chunk);
  // Writes the chunks that are done at the front, in order; waits for the front one if
  // `wait`.
  void write_done(bool wait);
  std::unique_ptr<Chunk> fresh_chunk();
  void work();

  ByteSink& out_;
  std::size_t chunk_bytes_;
  std::size_t most_in_flight_;
  std::unique_ptr<Chunk> current_;
  std::uint64_t done_size_ = 0;  // bytes in chunks handed on
  std::uint32_t crc_ = 0;        // of the chunks written
  std::vector<std::unique_ptr<Chunk>> spare_;
  std::unique_ptr<Deflater> here_;  // deflates on the caller's thread when there is no other

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable chunk_done_;
  std::deque<std::unique_ptr<Chunk>> in_flight_;  // in the stream's order
  std::deque<Chunk*> to_do_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vantorel
