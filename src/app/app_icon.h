// The application's icon, drawn in code: a blue tile with a falling "long tail" of bars.
#pragma once

#include <QIcon>
#include <QImage>

namespace vantorel {

QIcon application_icon();

// The icon at one size; also what the installed icon files are rendered from.
QImage application_icon_image(int size);

}  // namespace vantorel
