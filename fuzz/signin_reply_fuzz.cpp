// Any sign-in reply body: read as a profile, refused as not well-formed, or missing an entry;
// nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "account/core/signin_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> userinfo;
  try {
    if (vantorel::read_signin_reply(body, userinfo) &&
        userinfo.size() != vantorel::kProfileEntries) {
      __builtin_trap();
    }
  } catch (const vantorel::ReplyEntryMissing& e) {
    if (userinfo.size() != e.index()) __builtin_trap();
  } catch (const vantorel::ReplyNotWellFormed&) {
  }
  return 0;
}
