// Qt's own texts (standard buttons, the file dialog) in the language of the given locale, from
// the translations installed with Qt (and, for Chinese, the few texts those lack); nothing
// changes where none is installed for it.
#pragma once

class QLocale;
class QTranslator;

namespace vantorel {

// Returns the installed translator (owned by the application), or nullptr when none was found.
QTranslator* install_qt_translations(const QLocale& locale);

}  // namespace vantorel
