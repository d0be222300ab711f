#include "export/core/export_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vantorel {
namespace {

void append_field(std::string& out, std::string_view field, bool quote_if_needed) {
  if (!quote_if_needed || field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

[[noreturn]] void fail(const std::string& path, int error) {
  throw FileError("Cannot create file \"" + path + "\". " + std::strerror(error));
}

}  // namespace

std::string export_text(const KeywordTable& table, ExportFormat format) {
  std::string out;
  out.reserve(static_cast<std::size_t>(table.row_count()) * 32 + 64);
  if (format != ExportFormat::txt) {
    out.append(KeywordTable::header_line());
    out.append("\r\n");
  }
  const bool quote = format == ExportFormat::csv;
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    out.append(std::to_string(i + 1));
    out.push_back(',');
    append_field(out, table.keyword(i), quote);
    out.push_back(',');
    append_field(out, table.count(i), quote);
    out.append("\r\n");
  }
  return out;
}

std::string export_file_name(std::string_view chosen, ExportFormat format) {
  return std::string(chosen) + (format == ExportFormat::csv ? ".csv" : ".txt");
}

void write_file_replacing(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string temp =
      path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      fail(path, error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(path, error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(path, error);
  }
}

}  // namespace vantorel
