#include "cli/journal_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "app/core/atomic_file.h"
#include "app/core/file_lock.h"
#include "app/core/xdg_folder.h"
#include "mining/core/journal.h"

namespace vantorel::cli {
namespace {

constexpr std::string_view kOwnPrefix = "crawl-";
constexpr std::string_view kOwnSuffix = ".journal";

std::filesystem::path own_folder() {
  return xdg_folder("XDG_STATE_HOME", ".local/state") / "vantorel";
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Whether a running crawl holds the journal: its lock is there and taken. No lock is made.
bool in_use(const std::string& journal) {
  const std::string lock = journal + ".lock";
  if (::access(lock.c_str(), F_OK) != 0) return false;
  try {
    return !FileLock::try_take(lock).has_value();
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace

std::optional<std::string> refuse_new_journal(const std::string& path, bool force) {
  switch (journal_file_kind(path)) {
    case JournalFileKind::missing:
    case JournalFileKind::empty:
    case JournalFileKind::ended:
      return std::nullopt;
    case JournalFileKind::unfinished:
      if (in_use(path)) return "The journal " + file_error_text(path, "in use by another crawl");
      if (force) return std::nullopt;
      return "--journal " + quoted(path) +
             " holds a crawl that has not ended: go on with it by --resume " + quoted(path) +
             ", or add --force to start over in it";
    case JournalFileKind::not_journal:
      return "--journal " + quoted(path) +
             " is a file that is no crawl journal; it is left as "
             "it is (name another file)";
    case JournalFileKind::not_regular:
      return "--journal " + file_error_text(path, "not a regular file");
    case JournalFileKind::unreadable:
      break;
  }
  // Why it cannot be read, as opening it tells.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return "--journal " + file_error_text(path, fd ? EIO : errno);
}

std::optional<std::string> refuse_resumed_journal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "--resume " + file_error_text(path, errno);
  if (!S_ISREG(st.st_mode)) return "--resume " + file_error_text(path, "not a regular file");
  // Refused before the journal is claimed, so that no lock is left beside such a file.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes)
    return "--resume " + file_error_text(path, EFBIG);
  if (!starts_as_journal(path)) return "--resume '" + path + "' is not a crawl journal";
  return std::nullopt;
}

std::string own_journal_path() {
  const std::string base =
      (own_folder() / (std::string(kOwnPrefix) + std::to_string(::getpid()))).string();
  // A journal left by an earlier process of the same id is kept: the next name is taken. A
  // path that cannot be looked at is returned as it is: making the journal then says why.
  for (int n = 1;; ++n) {
    const std::string path =
        base + (n == 1 ? "" : "-" + std::to_string(n)) + std::string(kOwnSuffix);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
}

bool is_own_journal(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  std::error_code error;
  return name.starts_with(kOwnPrefix) && name.ends_with(kOwnSuffix) &&
         std::filesystem::equivalent(p.parent_path(), own_folder(), error);
}

}  // namespace vantorel::cli
