#include "app/save_folder.h"

#include <sys/statfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace vantorel {
namespace {

// Kernel interfaces that look like folders: proc, sysfs, devpts, cgroup and cgroup2, debugfs,
// securityfs, tracefs, pstore, efivarfs, configfs, bpf.
constexpr std::array<unsigned long, 12> kVirtualFileSystems = {
    0x9fa0,     0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720,
    0x73636673, 0x74726163, 0x6165676c, 0xde5e81e4, 0x62656570, 0xcafe4a11};

bool is_plain_writable_folder(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.isDir() || !info.isWritable()) return false;
  const QString real = info.canonicalFilePath();
  for (const char* root : {"/proc", "/sys", "/dev"}) {
    const QString r = QString::fromLatin1(root);
    if (real == r || real.startsWith(r + '/')) return false;
  }
  struct statfs fs {};
  if (::statfs(QFile::encodeName(real).constData(), &fs) != 0) return false;
  for (const unsigned long type : kVirtualFileSystems) {
    if (static_cast<unsigned long>(fs.f_type) == type) return false;
  }
  return true;
}

}  // namespace

QString save_dialog_start(const QString& proposed) {
  if (!proposed.isEmpty() && is_plain_writable_folder(QFileInfo(proposed).absolutePath()))
    return proposed;
  // The first time, or a folder that cannot be used now: the user's documents, never the
  // working folder (started from the menu, that is the program's hidden data folder).
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QDir start(!documents.isEmpty() && is_plain_writable_folder(documents) ? documents
                                                                               : QDir::homePath());
  return proposed.isEmpty() ? start.path() + '/' : start.filePath(QFileInfo(proposed).fileName());
}

}  // namespace vantorel
