#include "account/core/userlogin.h"

#include "account/core/community_site.h"
#include "account/core/signin_reply.h"
#include "text/wipe.h"

namespace vantorel {

SigninOutcome userlogin(Session& session, std::string_view communityhost, std::string_view user,
                        std::string_view pass, const SigninFetch& fetch) {
  session.userinfo = {};
  std::string address = community::signin_address(communityhost, user, pass);
  const std::optional<std::string> body = [&] {
    const WipeOnExit wipe_address(address);
    return fetch(address);
  }();
  if (!body) return SigninOutcome::network_failed;
  if (!read_signin_reply(*body, session.userinfo)) return SigninOutcome::rejected;
  session.loggedin = 1;
  return SigninOutcome::signed_in;
}

}  // namespace vantorel
