// The one crossing between GBK byte strings and QString, used by every window.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vantorel {

QString from_gbk(std::string_view gbk_text);
std::string to_gbk(const QString& text);

// An error text of the core (an exception's what(), a journal problem) for display: UTF-8 when
// it is well-formed UTF-8 (system messages, file names), otherwise GBK (the core's own texts).
QString from_error_text(std::string_view what);

}  // namespace vantorel
