/*
 * Runs one sign-in attempt and turns the reply into a profile and an outcome.
 */
#include "account/core/userlogin.h"

#include "account/core/community_site.h"
#include "account/core/signin_reply.h"

namespace vantorel {

SigninOutcome userlogin(Session& session, std::string_view communityhost, std::string_view user,
                        std::string_view pass, const SigninFetch& fetch) {
  // The reply reader appends, so old entries would otherwise stay in front and shift every index.
  session.userinfo = {};
  const std::optional<std::string> body =
      fetch(community::signin_address(communityhost, user, pass));
  if (!body) return SigninOutcome::network_failed;
  if (!read_signin_reply(*body, session.userinfo)) return SigninOutcome::rejected;
  session.loggedin = 1;
  return SigninOutcome::signed_in;
}

}  // namespace vantorel
