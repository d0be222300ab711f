// Decoding of query strings and form bodies into the exact bytes that were sent. The site
// does this itself rather than through the HTTP library so that no byte is reinterpreted:
// only "%" with two hexadecimal digits is decoded, and "+" means a blank only where forms
// say so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::site {

enum class Plus {
  kLiteral,  // "+" is itself: the program's sign-in and jump addresses
  kBlank,    // "+" is a blank: form-encoded bodies and browser queries
};

// "%" followed by two hexadecimal digits (either case) becomes that byte; any other "%"
// stays as it is.
std::string percent_decode(std::string_view text, Plus plus);

// Fields of "name=value&name=value", decoded, in the order sent. Empty pieces (as after a
// trailing "&") are skipped; a piece without "=" is a field with an empty value.
class FormFields {
 public:
  static FormFields parse(std::string_view text, Plus plus);

  // The value of the first field of that name, or nullptr.
  const std::string* find(std::string_view name) const;
  std::size_t count(std::string_view name) const;
  // The value of the field, or the empty text when it is absent.
  std::string value(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// The part of a request target after the first "?" (empty when there is none).
std::string_view query_of(std::string_view target);
// The part of a request target before the first "?".
std::string_view path_of(std::string_view target);

}  // namespace vantorel::site
