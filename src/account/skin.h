// The login window's skin: one style sheet of our own, stored as a resource, for the login
// window, its message box and its tray menu only.
#pragma once

#include <QString>

namespace vantorel {

const QString& login_skin();

}  // namespace vantorel
