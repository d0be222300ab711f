// read-page: what the page reader makes of one saved page, so a user can see when the
// service's markup has changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "mining/core/page_reader.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

// The whole file as bytes, or the system's reason why it cannot be read.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    error = std::strerror(EISDIR);
    return false;
  }
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

int read_page(const std::vector<std::string>& args) {
  bool raw = false;
  std::string path;
  for (const std::string& arg : args) {
    if (arg == "--raw") {
      raw = true;
    } else if (path.empty() && (arg == "-" || !arg.starts_with("-"))) {
      path = arg;
    } else {
      std::fprintf(stderr, "vantorel-cli read-page: unexpected argument '%s'\n", arg.c_str());
      return 1;
    }
  }
  if (path.empty()) {
    std::fputs("usage: vantorel-cli read-page [--raw] FILE\n", stderr);
    return 1;
  }

  std::string body;
  std::string error;
  if (!read_whole_file(path, body, error)) {
    std::fprintf(stderr, "vantorel-cli read-page: cannot read '%s': %s\n", path.c_str(),
                 error.c_str());
    return 2;
  }

  const std::string page = normalise_page(std::move(body));
  const PageReading reading = default_page_reader().read(page);
  auto text = [raw](const std::string& gbk_text) { return raw ? gbk_text : gbk_to_utf8(gbk_text); };

  std::string out;
  out += reading.count.set ? "count\tset\t" + text(reading.count.value) + "\n" : "count\tkeep\n";
  for (const std::string& keyword : reading.related) out += "kw\t" + text(keyword) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vantorel::cli
