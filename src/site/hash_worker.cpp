#include "site/hash_worker.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "site/passwords.h"

namespace vantorel::site {
namespace {

// Messages: an operation byte, the length of the first text (4 bytes), the first text, the
// second text. Passwords come from bounded requests, so a message always fits.
constexpr std::size_t kMessageMaxBytes = 256 * 1024;
constexpr char kHash = 'h';
constexpr char kVerify = 'v';

// Each thread has its own pointer, nullptr until use_for_this_thread sets it; it does not own the
// worker.
thread_local HashWorker* this_threads_worker = nullptr;

// Only the first text needs a length, since the second is whatever remains: "abc" and "xy" make 1
// + 4 + 3 + 2 = 10 bytes. The length is in native byte order, which both sides share after the
// fork.
std::string message(char operation, std::string_view first, std::string_view second) {
  const auto length = static_cast<std::uint32_t>(first.size());
  std::string out(1, operation);
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  out.append(first);
  out.append(second);
  return out;
}

// The worker's loop: one answer per message, until the site closes the channel.
[[noreturn]] void serve_hashes(int fd) {
  std::vector<char> buffer(kMessageMaxBytes);
  for (;;) {
    // With MSG_TRUNC recv reports a message's full length even when the buffer cut it short, so
    // the size check below can tell.
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
    if (n <= 0) _exit(0);
    char verdict = '!';
    std::string answer;
    std::uint32_t length = 0;
    const auto size = static_cast<std::size_t>(n);
    if (size <= buffer.size() && size >= 1 + sizeof length) {
      std::memcpy(&length, buffer.data() + 1, sizeof length);
      const std::string_view rest(buffer.data() + 1 + sizeof length, size - 1 - sizeof length);
      // A stated length beyond the bytes received leaves the verdict at '!'.
      if (length <= rest.size()) {
        const std::string_view first = rest.substr(0, length);
        const std::string_view second = rest.substr(length);
        try {
          if (buffer[0] == kHash) {
            answer = hash_password(first);
            verdict = '+';
          } else if (buffer[0] == kVerify) {
            verdict = verify_password(std::string(first), second) ? '+' : '-';
          }
        } catch (const std::exception&) {
        }
      }
    }
    // The verdict, then the hash string for a hash.
    answer.insert(answer.begin(), verdict);
    if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) _exit(0);
  }
}

}  // namespace

HashWorker::HashWorker() { start(); }

HashWorker::~HashWorker() { stop(); }

void HashWorker::start() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("cannot create the password hashing channel");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("cannot start the password hashing process");
  }
  if (pid == 0) {
    // Only its own end stays open: a copy of another worker's channel held here would keep
    // that worker from seeing the site close it, and the site would wait for it for ever.
    if (fds[1] > 3) close_range(3, static_cast<unsigned>(fds[1]) - 1, 0);
    close_range(static_cast<unsigned>(fds[1]) + 1, ~0U, 0);
    // Forked from a hashing thread, the child still has that thread's worker: it hashes in
    // place instead.
    this_threads_worker = nullptr;
    serve_hashes(fds[1]);
  }
  close(fds[1]);
  fd_ = fds[0];
  pid_ = pid;
}

void HashWorker::stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

void HashWorker::replace() {
  // A worker that stopped answering may still run (stuck, or half dead): it is ended first, so
  // that the wait reaps it rather than hangs.
  if (pid_ > 0) kill(pid_, SIGKILL);
  stop();
  start();
}

std::string HashWorker::ask(char operation, std::string_view first, std::string_view second) {
  const std::string request = message(operation, first, second);
  if (request.size() > kMessageMaxBytes) throw std::runtime_error("password too long to hash");
  std::lock_guard lock(mutex_);
  if (fd_ < 0) start();
  char answer[512];
  ssize_t n = -1;
  if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    n = recv(fd_, answer, sizeof answer, 0);
  }
  if (n <= 0) {
    // The worker is gone (the memory killer's likeliest victim, at 64 MiB a hash). This
    // request fails; the next one goes to a new worker. The request is not retried: the hash
    // itself may be what killed the worker.
    try {
      replace();
    } catch (const std::exception&) {
      // No new worker yet; the next request tries again.
    }
    throw std::runtime_error("the password hashing process does not answer");
  }
  if (answer[0] == '!') throw std::runtime_error("the password hashing process failed");
  return std::string(answer, static_cast<std::size_t>(n));
}

std::string HashWorker::hash(std::string_view password) {
  return ask(kHash, password, {}).substr(1);
}

bool HashWorker::verify(std::string_view hash, std::string_view password) {
  // A mismatch comes back as "-" and gives false; a '!' has already thrown in ask.
  return ask(kVerify, hash, password) == "+";
}

HashWorker* HashWorker::for_this_thread() { return this_threads_worker; }

void HashWorker::use_for_this_thread(HashWorker* worker) { this_threads_worker = worker; }

}  // namespace vantorel::site
