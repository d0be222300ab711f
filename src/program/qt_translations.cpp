/*
 * Loads Qt's own catalogue for a locale into a translator that falls back to a small built-in
 * table for Chinese. install_qt_translations needs the application object to exist already, as it
 * becomes the translator's parent.
 */
#include "program/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace vantorel {
namespace {

// Qt's translations with the few texts its Chinese one lacks: the file dialog's type column
// says "Folder" and "File" otherwise.
class QtTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool chinese = false;

  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    QString text = QTranslator::translate(context, source, disambiguation, n);
    // The catalogue's answer wins; the table is tried only for a missing text of this one context.
    // A null string returned unchanged lets Qt go on to other translators and at last to the
    // source text.
    if (!text.isEmpty() || !chinese || std::strcmp(context, "QAbstractFileIconProvider") != 0)
      return text;
    static const struct {
      const char* source;
      const char* text;
    } kMissing[] = {
        {"Folder", "文件夹"}, {"File", "文件"}, {"Drive", "驱动器"}, {"%1 File", "%1 文件"}};
    for (const auto& m : kMissing) {
      if (std::strcmp(source, m.source) == 0) return QString::fromUtf8(m.text);
    }
    return text;
  }
  bool isEmpty() const override { return false; }
};

}  // namespace

QTranslator* install_qt_translations(const QLocale& locale) {
  auto* translator = new QtTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  // Set only after a successful load: without a catalogue the table is not used either.
  translator->chinese = locale.language() == QLocale::Chinese;
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace vantorel
