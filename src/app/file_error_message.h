// How the windows tell a file error: in the program's own Chinese words, with the file and the
// system's reason, never the English text the error carries for the command line.
#pragma once

#include <QString>

#include "app/core/atomic_file.h"

namespace vantorel {

// "无法写入文件 PATH：REASON"
QString write_error_message(const FileError& e);
// The system's reason for an errno value, in Chinese.
QString system_reason(int error);

}  // namespace vantorel
