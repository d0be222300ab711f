// Where the save-file dialog starts. The name it proposes is the one chosen last; its folder is
// kept only when it is a plain folder one can write into, never a folder of the system's virtual
// file systems (/proc, /sys, /dev), where the dialog's listing could block on a file. Otherwise
// the dialog starts in the home folder with the same file name.
#pragma once

#include <QString>

namespace vantorel {

// `proposed` is a path or empty (the working directory, as the dialog takes it).
QString save_dialog_start(const QString& proposed);

}  // namespace vantorel
