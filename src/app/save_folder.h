// Where the save-file dialog starts. The name it proposes is the one chosen last; its folder is
// kept only when it is a plain folder one can write into, never a folder of the system's virtual
// file systems (/proc, /sys, /dev), where the dialog's listing could block on a file. Otherwise,
// and the first time, the dialog starts in the user's documents folder (the home folder where
// there is none) with the same file name.
#pragma once

#include <QString>

namespace vantorel {

// `proposed` is the path chosen last, or empty the first time.
QString save_dialog_start(const QString& proposed);

}  // namespace vantorel
