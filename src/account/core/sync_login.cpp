#include "account/core/sync_login.h"

#include <algorithm>

#include "account/core/community_site.h"
#include "text/wipe.h"

namespace vantorel {
namespace {

constexpr std::size_t kTicketMinChars = 22;
constexpr std::size_t kTicketMaxChars = 128;

}  // namespace

bool usable_ticket(std::string_view reply) {
  // An HTML page fails at its "<", and even a trailing line break makes a reply unusable.
  return reply.size() >= kTicketMinChars && reply.size() <= kTicketMaxChars &&
         std::all_of(reply.begin(), reply.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

std::string sync_login_address(std::string_view communityhost, std::string_view user,
                               std::string_view pass, const TicketPost& post) {
  std::string form = community::ticket_form(user, pass);
  const std::optional<std::string> reply = [&] {
    const WipeOnExit wipe_form(form);
    return post(community::ticket_address(communityhost), form);
  }();
  if (reply && usable_ticket(*reply)) return community::ticket_jump_address(communityhost, *reply);
  return community::jump_address(communityhost, user, pass);
}

}  // namespace vantorel
