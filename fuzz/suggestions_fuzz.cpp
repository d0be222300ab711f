// Any answer through both suggestion readers: no crash, no undefined behaviour, and the
// keywords they give are at most kSuggestionLimit, trimmed, not blank and free of control bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "mining/core/markup_tag.h"
#include "mining/core/suggestion_reader.h"

namespace {

using namespace vantorel;

using vantorel::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  for (const SuggestionForm form : {SuggestionForm::sugrec, SuggestionForm::su}) {
    const std::vector<std::string> keywords = suggestion_reader(form).read(answer);
    check(keywords.size() <= kSuggestionLimit);
    for (const std::string& keyword : keywords) {
      check(!keyword.empty() && trim_blanks(keyword) == keyword);
      for (const char c : keyword) {
        const auto b = static_cast<unsigned char>(c);
        check(b >= 0x20 && b != 0x7F);
      }
    }
  }
  return 0;
}
