// The application's icon, drawn in code: a blue tile with a falling "long tail" of bars.
#pragma once

#include <QIcon>

namespace vantorel {

QIcon application_icon();

}  // namespace vantorel
