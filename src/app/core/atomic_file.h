// Reading and writing whole files: a write that readers see either entirely or not at all, the
// RAII descriptor the file code uses, and how a file error is told.
//
// The rules for a target that is already there:
// - one that the user cannot write is refused ("Cannot create file ..."), not replaced behind
//   the user's back by a rename in its folder;
// - it keeps its mode (within the caller's mask) and its owner and group, where the user may
//   set them;
// - when its folder takes no new file but the file itself is writable, it is written in place:
//   room for the new contents is taken first, so that a disk without it leaves the old file as
//   it was; then the new bytes are written over the old, the rest cut off and all flushed;
// - a folder, a device, a named pipe or a socket is refused ("Cannot create file ... It is a
//   device, not a regular file"), never opened or replaced.
// A symbolic link in the target's place is replaced by the file, or, with follow_links, followed
// to the file it names, which is then written by the same rules (the link stays).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vantorel {

// "'path': reason", the one way a file error names its file and the system's reason (errno).
std::string file_error_text(const std::string& path, int error);
// The same with a reason of our own.
std::string file_error_text(const std::string& path, std::string_view reason);

// A file that cannot be read or written: the text names the file and the system's reason.
class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& text, int error = 0, std::string path = {})
      : std::runtime_error(text), error_(error), path_(std::move(path)) {}
  // The errno value behind it, 0 when there is none.
  int error() const { return error_; }
  // The file it is about, where the thrower said it.
  const std::string& path() const { return path_; }

 private:
  int error_;
  std::string path_;
};

// Closes its descriptor when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();
  // Closes now; returns 0 or the errno value of a failed close (a late write error).
  int close();

 private:
  int fd_;
};

// Writes all the bytes, going on after interrupted and partial writes; 0 or the errno value.
int write_all(int fd, std::string_view bytes);

// The whole file as bytes. A folder is refused (EISDIR), and so is a file of more than
// `max_bytes` (EFBIG). Throws FileError (file_error_text) when it cannot be read.
std::string read_file(const std::string& path,
                      std::size_t max_bytes = std::numeric_limits<std::size_t>::max());
// The same for an open descriptor, read to its end and left open; `name` stands for it in the
// error text.
std::string read_file(int fd, const std::string& name,
                      std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

struct AtomicWrite {
  // Mode of a file that did not exist (the process's umask applies).
  mode_t new_file_mode = 0666;
  // The bits of an existing target's mode that are kept: 0600 keeps a file the user's only.
  mode_t kept_mode_mask = 07777;
  // True: a file already there is left as it is and nothing is written.
  bool keep_existing = false;
  // True: a symbolic link at the path is followed (see the rules above).
  bool follow_links = false;
};

// Writes `bytes` as the file at `path` under the rules above: into a new file in the same
// folder, flushed to disk, then renamed (or, with keep_existing, linked) into place. Returns
// false when keep_existing found a file there. Throws FileError ("Cannot create file "path".
// reason") and leaves no new file behind when it cannot.
bool write_file_atomically(const std::string& path, std::string_view bytes,
                           const AtomicWrite& how = {});

// The same for contents made while they are written, piece by piece: each piece goes to the new
// file as it comes, so making the next one (on other threads) overlaps with the system's work.
// The target is judged, and a refused one refused, when the writer is made, before any of the
// contents exist. finish() flushes the file to disk and puts it in place; a writer destroyed
// unfinished (the maker threw, a write failed) leaves no new file and the target as it was. A
// file that must be written in place is held in memory until finish(), which takes room for
// all of it before an old byte is overwritten.
class AtomicFileWriter {
 public:
  // Throws FileError as write_file_atomically does.
  explicit AtomicFileWriter(const std::string& path, const AtomicWrite& how = {});
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False when keep_existing found a file there: what is written goes nowhere and finish()
  // returns false.
  bool writing() const;
  // Appends bytes. Throws FileError ("Cannot create file "path". reason") when they cannot be
  // written, so that the maker stops at once.
  void write(std::string_view bytes);
  // Flushes the contents to disk and puts the file in place. Returns false as
  // write_file_atomically does; throws its FileError.
  bool finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Checks, before the contents exist, that write_file_atomically(path, ..., how) would not be
// refused: the same rules, with a new file created and removed again in place of the write.
// A file already there is not touched. Throws the writer's FileError.
void check_writable(const std::string& path, const AtomicWrite& how = {});

}  // namespace vantorel
