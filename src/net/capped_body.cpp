/*
 * Appends the chunks of a reply to the body until one would go beyond the room left.
 */
#include "net/capped_body.h"

namespace vantorel {

std::size_t collect_capped(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<CappedBody*>(user);
  const std::size_t n = size * count;
  // With max 10 and 8 bytes held, room is 3, so a chunk of 4 is cut to 3.
  const std::size_t room = body->max + 1 - body->bytes.size();
  if (n > room) {
    body->bytes.append(data, room);
    body->over_cap = true;
    // A count short of the chunk's size makes curl abort the transfer.
    return 0;
  }
  body->bytes.append(data, n);
  return n;
}

}  // namespace vantorel
