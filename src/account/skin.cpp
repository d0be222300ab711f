/*
 * Loads the style sheet on first use and caches the result, even the empty string left by a failed
 * open.
 */
#include "account/skin.h"

#include <QFile>

namespace vantorel {

const QString& login_skin() {
  static const QString sheet = [] {
    QFile file(QStringLiteral(":/skin/skin.qss"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
  }();
  return sheet;
}

}  // namespace vantorel
