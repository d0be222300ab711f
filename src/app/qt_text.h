// The one crossing between GBK byte strings and QString, used by every window.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vantorel {

QString from_gbk(std::string_view gbk_text);
std::string to_gbk(const QString& text);

}  // namespace vantorel
