/*
 * Turns a failed file write into one Chinese sentence naming the file and the reason. The message
 * function settles which kind of error it has, and takes the wording for an errno value from
 * system_reason.
 */
#include "app/file_error_message.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include "app/qt_text.h"

namespace vantorel {

QString system_reason(int error) {
  switch (error) {
    case EACCES:
      return QStringLiteral("权限不够");
    case EPERM:
      return QStringLiteral("不允许的操作");
    case ENOENT:
      return QStringLiteral("没有那个文件或目录");
    case ENOTDIR:
      return QStringLiteral("路径中有一项不是目录");
    case EISDIR:
      return QStringLiteral("这是一个目录");
    case ENOSPC:
      return QStringLiteral("磁盘已满");
    case EDQUOT:
      return QStringLiteral("超出磁盘配额");
    case EROFS:
      return QStringLiteral("只读文件系统");
    case EIO:
      return QStringLiteral("输入/输出错误");
    case ENAMETOOLONG:
      return QStringLiteral("文件名过长");
    case ELOOP:
      return QStringLiteral("符号链接的层数过多");
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("文件正被使用");
    case EFBIG:
      return QStringLiteral("文件过大");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("打开的文件过多");
    default:
      // A reason we have no words for: the system's own, with its number.
      return QStringLiteral("系统错误 %1（%2）")
          .arg(error)
          .arg(QString::fromLocal8Bit(std::strerror(error)));
  }
}

QString write_error_message(const FileError& e) {
  // With no path there is no file to name, so the error's own text is shown instead.
  if (e.path().empty()) return from_error_text(e.what());
  // Without a system reason, the writer refused a target that is no plain file.
  const QString reason = e.error() == 0
                             ? QStringLiteral("这不是普通文件（是命名管道、套接字或设备）")
                             : system_reason(e.error());
  // Both values go into one arg() call: a file name that itself contains "%2" is then left as it
  // is, where chained calls would put the reason into it.
  return QStringLiteral("无法写入文件 %1：%2").arg(QFile::decodeName(e.path().c_str()), reason);
}

}  // namespace vantorel
