/*
 * Turns appended text into one raw deflate stream through a pipeline of chunks. The caller's
 * thread cuts the text, queues each full chunk for the workers and also does the writing, so the
 * sink, the joined checksum and the spare chunks stay with that one thread. Workers share only the
 * queue, the done flags and the stop flag, under one mutex. Chunks may be finished in any order
 * but leave from the front of the in-flight queue, which keeps the stream in order. finish() has
 * to come last, since it submits the chunk that ends the stream.
 */
#include "export/core/chunked_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "app/core/atomic_file.h"

namespace vantorel {
namespace {

constexpr std::size_t kWindowBytes = 32 * 1024;  // what deflate looks back at
constexpr int kFastestLevel = 1;

[[noreturn]] void fail() {
  throw FileError("the workbook cannot be written: its data cannot be compressed");
}

}  // namespace

// One thread's deflate state, used chunk after chunk.
class ChunkedDeflate::Deflater {
 public:
  Deflater() {
    // Negative window bits ask zlib for raw deflate, with no header or trailer around the data.
    if (deflateInit2(&z_, kFastestLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      fail();
    }
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void run(Chunk& chunk) {
    // The reset drops all history, so a chunk's output doesn't depend on which chunks this state
    // handled before.
    if (deflateReset(&z_) != Z_OK) fail();
    if (!chunk.dictionary.empty() &&
        deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(chunk.dictionary.data()),
                             static_cast<uInt>(chunk.dictionary.size())) != Z_OK) {
      fail();
    }
    z_.next_in = reinterpret_cast<Bytef*>(chunk.input.data());
    z_.avail_in = static_cast<uInt>(chunk.input.size());
    const std::size_t bound = deflateBound(&z_, static_cast<uLong>(chunk.input.size())) + 64;
    if (chunk.output.size() < bound) chunk.output.resize(bound);
    const int flush = chunk.last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t used = 0;
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(chunk.output.data() + used);
      z_.avail_out = static_cast<uInt>(chunk.output.size() - used);
      const int result = deflate(&z_, flush);
      used = chunk.output.size() - z_.avail_out;
      if (result == Z_STREAM_ERROR) fail();
      // A sync flush is complete only once output space is left over; a buffer filled to the brim
      // may mean more bytes are pending. The last chunk must reach the stream's end instead.
      const bool ended = chunk.last ? result == Z_STREAM_END : z_.avail_out > 0;
      if (ended) break;
      if (z_.avail_out > 0 && result != Z_OK) fail();
      chunk.output.resize(chunk.output.size() * 2);
    }
    chunk.packed = used;
    chunk.crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.input.data()),
                                         static_cast<uInt>(chunk.input.size())));
  }

 private:
  z_stream z_{};
};

// A chunk size of 0 is raised to 1, as cut() would otherwise never leave its loop. The in-flight
// limit grows with the threads asked for: 4 threads allow 10 chunks.
ChunkedDeflate::ChunkedDeflate(ByteSink& out, const DeflateOptions& options)
    : out_(out),
      chunk_bytes_(std::max<std::size_t>(options.chunk_bytes, 1)),
      most_in_flight_(2 * std::size_t{options.threads} + 2) {
  current_ = fresh_chunk();
  threads_.reserve(options.threads);
  try {
    for (unsigned t = 0; t < options.threads; ++t) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those started do the work.
  } catch (...) {
    // The destructor doesn't run when a constructor throws, and destroying a joinable thread would
    // terminate the program.
    stop_threads();
    throw;
  }
}

ChunkedDeflate::~ChunkedDeflate() { stop_threads(); }

void ChunkedDeflate::stop_threads() {
  {
    // Set under the mutex, so a worker about to sleep can't miss the change. Chunks still queued
    // are then left undone.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

std::unique_ptr<ChunkedDeflate::Chunk> ChunkedDeflate::fresh_chunk() {
  std::unique_ptr<Chunk> chunk;
  if (spare_.empty()) {
    chunk = std::make_unique<Chunk>();
    chunk->input.reserve(chunk_bytes_ + 4096);
  } else {
    // A reused chunk keeps its buffers' capacity. Its output and checksum aren't cleared because
    // run() overwrites them, and `packed` tells how much of the output counts.
    chunk = std::move(spare_.back());
    spare_.pop_back();
    chunk->input.clear();
    chunk->dictionary.clear();
    chunk->last = false;
    chunk->packed = 0;
    chunk->done = false;
    chunk->error = nullptr;
  }
  return chunk;
}

// With 512 KiB chunks, 1300 KiB of text gives two full chunks and leaves 276 KiB in current_. The
// tail and the dictionary are copied before submit() gives the chunk away. As current_ is
// replaced, a reference from text() must not be kept across a cut.
void ChunkedDeflate::cut() {
  while (current_->input.size() >= chunk_bytes_) {
    std::unique_ptr<Chunk> next = fresh_chunk();
    std::string& full = current_->input;
    next->input.assign(full, chunk_bytes_);
    full.resize(chunk_bytes_);
    const std::size_t window = std::min(full.size(), kWindowBytes);
    next->dictionary.assign(full, full.size() - window, window);
    submit(std::move(current_));
    current_ = std::move(next);
  }
}

void ChunkedDeflate::submit(std::unique_ptr<Chunk> chunk) {
  done_size_ += chunk->input.size();
  if (threads_.empty()) {
    // No thread to hand it to: deflated here, with a state kept for the next chunk.
    if (!here_) here_ = std::make_unique<Deflater>();
    here_->run(*chunk);
    chunk->done = true;
    const std::lock_guard lock(mutex_);
    in_flight_.push_back(std::move(chunk));
  } else {
    while (in_flight_.size() >= most_in_flight_) write_done(true);
    {
      const std::lock_guard lock(mutex_);
      // The queue holds a plain pointer; in_flight_ owns the chunk and keeps it until it is done.
      to_do_.push_back(chunk.get());
      in_flight_.push_back(std::move(chunk));
    }
    work_ready_.notify_one();
  }
  write_done(false);
}

void ChunkedDeflate::write_done(bool wait) {
  for (;;) {
    std::unique_ptr<Chunk> front;
    {
      std::unique_lock lock(mutex_);
      if (in_flight_.empty()) return;
      if (!in_flight_.front()->done) {
        if (!wait) return;
        chunk_done_.wait(lock, [this] { return in_flight_.front()->done; });
      }
      front = std::move(in_flight_.front());
      in_flight_.pop_front();
    }
    // Waits for one chunk at most; after that, only chunks already done are written.
    wait = false;
    // A worker's failure surfaces here, on the caller's thread, when its chunk's turn comes.
    if (front->error) std::rethrow_exception(front->error);
    out_.write(std::string_view(front->output.data(), front->packed));
    crc_ = static_cast<std::uint32_t>(
        crc32_combine(crc_, front->crc, static_cast<z_off_t>(front->input.size())));
    spare_.push_back(std::move(front));
  }
}

void ChunkedDeflate::work() {
  std::unique_ptr<Deflater> deflater;
  for (;;) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !to_do_.empty(); });
      if (stopping_) return;
      chunk = to_do_.front();
      to_do_.pop_front();
    }
    try {
      // Created inside the try, so a failed setup is reported through the chunk like a failed run.
      if (!deflater) deflater = std::make_unique<Deflater>();
      deflater->run(*chunk);
    } catch (...) {
      chunk->error = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      // Set even after an error, or the writer would wait forever. From here on the chunk belongs
      // to the caller's thread, which may recycle it.
      chunk->done = true;
    }
    chunk_done_.notify_one();
  }
}

ChunkedDeflate::Sum ChunkedDeflate::finish() {
  cut();
  current_->last = true;
  // Submitted even when empty, because this chunk carries the end of the stream.
  submit(std::move(current_));
  current_ = fresh_chunk();
  while (!in_flight_.empty()) write_done(true);
  return Sum{crc_, done_size_};
}

}  // namespace vantorel
