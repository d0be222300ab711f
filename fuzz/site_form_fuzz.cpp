// Any query string or form body through the site's decoding, and any text through its markup
// escaping: decoding never grows the text, and escaped text holds no markup character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "site/form_decoding.h"
#include "site/markup.h"

namespace {

using namespace vantorel::site;

using vantorel::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Plus plus : {Plus::kLiteral, Plus::kBlank}) {
    const std::string decoded = percent_decode(text, plus);
    check(decoded.size() <= text.size());
    const FormFields fields = FormFields::parse(text, plus);
    for (const std::string_view name : {"username", "password", "", "a"}) {
      const std::string* first = fields.find(name);
      check((first != nullptr) == (fields.count(name) > 0));
      check(fields.value(name) == (first != nullptr ? *first : std::string()));
    }
  }
  check(std::string(path_of(text)) + (text.find('?') != std::string_view::npos ? "?" : "") +
            std::string(query_of(text)) ==
        text);

  const std::string escaped = escape_markup(text);
  check(escaped.find_first_of("<>\"'") == std::string::npos);
  // Every "&" left starts one of the five references.
  for (std::size_t amp = escaped.find('&'); amp != std::string::npos;
       amp = escaped.find('&', amp + 1)) {
    const std::string_view rest = std::string_view(escaped).substr(amp);
    check(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
          rest.starts_with("&quot;") || rest.starts_with("&#39;"));
  }
  HtmlBuilder page;
  page.markup("<p>").text(text).number(static_cast<long long>(size)).markup("</p>");
  check(page.str().find(escaped) != std::string::npos);
  return 0;
}
