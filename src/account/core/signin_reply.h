// Reading the community site's sign-in reply. The body must be an XML document that begins
// with a declaration carrying a version; the first child node of each of the root element's
// first eleven child nodes holds one profile entry. The parser never touches the network,
// loads no DTD and expands no entity; a reply over 1 MiB or one with a document type
// declaration is refused as not well-formed.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

inline constexpr std::size_t kProfileEntries = 11;
inline constexpr std::size_t kMaxReplyBytes = 1u << 20;

// The reply is not well-formed XML (or is refused as such). The text gives the parser's
// reason, the line and the start of the offending text, in GBK.
class ReplyNotWellFormed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One of the first eleven entries is missing.
class ReplyEntryMissing : public std::runtime_error {
 public:
  explicit ReplyEntryMissing(std::size_t index);
  std::size_t index() const { return index_; }

 private:
  std::size_t index_;
};

// Appends the profile entries, converted to GBK, to `userinfo` in order. Returns false for a
// rejection: an empty body, or a document without a declaration or without a version.
// Throws ReplyNotWellFormed, or ReplyEntryMissing after appending the entries before the
// missing one.
bool read_signin_reply(std::string_view body, std::vector<std::string>& userinfo);

}  // namespace vantorel
