#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/core/write_target.h"

namespace vantorel {
namespace {

// A new file beside the target, removed again unless it was put in place.
struct TempFile {
  std::string path;
  UniqueFd fd;
  bool placed = false;
  ~TempFile() {
    if (!path.empty() && !placed) ::unlink(path.c_str());
  }
};

// Creates the temporary file; false with errno set when the folder takes no new file.
bool create_temp(const std::string& target, mode_t mode, TempFile& temp) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter++);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      temp.path = std::move(candidate);
      temp.fd = UniqueFd(fd);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Gives the new file the existing target's owner and mode, as far as the user may.
void take_over(int fd, const struct stat& old, mode_t mask) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
  }
  ::fchmod(fd, old.st_mode & mask);
}

std::string with_note(int error, const char* note) {
  return std::string(std::strerror(error)) + note;
}

// Writes over the file itself. Room for the longer of the old and the new contents is taken
// before any old byte is overwritten: the file cannot be cut first and filled after, or a full
// disk would leave half a table where the old one was.
void write_in_place(const WriteTarget& target, std::string_view bytes, mode_t mask) {
  // Non-blocking: a named pipe put there since the target was looked at fails at once.
  UniqueFd fd(::open(target.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) fail_write(target, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail_write(target, errno);
  if (!S_ISREG(st.st_mode)) fail_write(target, 0, "It is not a regular file");
  const off_t old_size = st.st_size;
  const off_t new_size = static_cast<off_t>(bytes.size());
  if (const off_t room = std::max(old_size, new_size); room > 0) {
    if (const int error = ::posix_fallocate(fd.get(), 0, room); error != 0) {
      // Where the system has no fallocate, the library writes to each new block, which may
      // have grown the file before it failed.
      if (room > old_size) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), old_size);
      }
      fail_write(target, error, with_note(error, "; the file is left as it was"));
    }
  }
  if ((st.st_mode & 07777 & ~mask) != 0) ::fchmod(fd.get(), st.st_mode & mask);
  int error = write_all(fd.get(), bytes);
  if (error == 0 && new_size < old_size && ::ftruncate(fd.get(), new_size) != 0) error = errno;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (const int close_error = fd.close(); error == 0) error = close_error;
  if (error != 0) fail_write(target, error, with_note(error, "; the file may be cut short"));
}

// The folder refuses new files, so the file is written in place when it may be.
bool in_place_allowed(const WriteTarget& target, int create_error) {
  return target.existing && (create_error == EACCES || create_error == EPERM);
}

[[noreturn]] void fail_read(const std::string& name, int error) {
  throw FileError(file_error_text(name, error), error, name);
}

}  // namespace

std::string file_error_text(const std::string& path, int error) {
  return file_error_text(path, std::strerror(error));
}

std::string file_error_text(const std::string& path, std::string_view reason) {
  std::string text = "'" + path + "': ";
  text.append(reason);
  return text;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(release());
  return result == 0 ? 0 : errno;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string read_file(int fd, const std::string& name, std::size_t max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) fail_read(name, EISDIR);
  std::string bytes;
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_read(name, errno);
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > max_bytes) fail_read(name, EFBIG);
  }
}

std::string read_file(const std::string& path, std::size_t max_bytes) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) fail_read(path, errno);
  return read_file(fd.get(), path, max_bytes);
}

struct AtomicFileWriter::State {
  AtomicWrite how;
  WriteTarget target;
  bool writing = true;
  bool in_place = false;  // the folder takes no new file: written over the target at finish()
  std::string held;       // in place, the contents until then
  TempFile temp;
  std::uint64_t written = 0;   // bytes in the new file
  std::uint64_t flushing = 0;  // bytes already handed to the disk
};

// Bytes written between two requests that the system start putting the new file on disk: the
// disk then works while the contents are still being made, and the flush at the end waits
// only for the last of them.
constexpr std::uint64_t kEarlyFlushBytes = 4u << 20;

AtomicFileWriter::AtomicFileWriter(const std::string& path, const AtomicWrite& how)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.how = how;
  s.target = find_write_target(path, how.follow_links);
  if (s.target.existing && how.keep_existing) {
    s.writing = false;
    return;
  }
  require_writable(s.target);
  if (!create_temp(s.target.path, how.new_file_mode, s.temp)) {
    const int error = errno;
    if (!in_place_allowed(s.target, error)) fail_write(s.target, error);
    s.in_place = true;
    return;
  }
  if (s.target.existing) take_over(s.temp.fd.get(), s.target.old, how.kept_mode_mask);
}

AtomicFileWriter::~AtomicFileWriter() = default;

bool AtomicFileWriter::writing() const { return state_->writing; }

void AtomicFileWriter::write(std::string_view bytes) {
  State& s = *state_;
  if (!s.writing) return;
  if (s.in_place) {
    s.held.append(bytes);
  } else if (const int error = write_all(s.temp.fd.get(), bytes); error != 0) {
    fail_write(s.target, error);
  } else if ((s.written += bytes.size()) - s.flushing >= kEarlyFlushBytes) {
    // Only a request: a failure shows in the flush at finish().
    ::sync_file_range(s.temp.fd.get(), static_cast<off_t>(s.flushing),
                      static_cast<off_t>(s.written - s.flushing), SYNC_FILE_RANGE_WRITE);
    s.flushing = s.written;
  }
}

bool AtomicFileWriter::finish() {
  State& s = *state_;
  if (!s.writing) return false;
  if (s.in_place) {
    write_in_place(s.target, s.held, s.how.kept_mode_mask);
    return true;
  }
  int error = ::fsync(s.temp.fd.get()) != 0 ? errno : 0;
  if (const int close_error = s.temp.fd.close(); error == 0) error = close_error;
  if (error != 0) fail_write(s.target, error);

  if (s.how.keep_existing) {
    // A link never replaces: a file another run put there meanwhile stays.
    if (::link(s.temp.path.c_str(), s.target.path.c_str()) != 0) {
      if (errno == EEXIST) return false;
      fail_write(s.target, errno);
    }
    return true;
  }
  if (::rename(s.temp.path.c_str(), s.target.path.c_str()) != 0) fail_write(s.target, errno);
  s.temp.placed = true;
  return true;
}

bool write_file_atomically(const std::string& path, std::string_view bytes,
                           const AtomicWrite& how) {
  AtomicFileWriter file(path, how);
  file.write(bytes);
  return file.finish();
}

void check_writable(const std::string& path, const AtomicWrite& how) {
  const WriteTarget target = find_write_target(path, how.follow_links);
  if (target.existing && how.keep_existing) return;
  require_writable(target);
  TempFile temp;  // removed again when it goes out of scope
  if (create_temp(target.path, how.new_file_mode, temp)) return;
  if (const int error = errno; !in_place_allowed(target, error)) fail_write(target, error);
}

}  // namespace vantorel
