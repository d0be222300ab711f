// The sign-in: one request to the community site, its reply read into the profile.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/core/session.h"

namespace vantorel {

// Fetches an address and answers with the body, or nothing when the request failed (no
// connection, a time limit, a status outside 2xx after redirects).
using SigninFetch = std::function<std::optional<std::string>(const std::string& url)>;

enum class SigninOutcome {
  rejected,        // the site did not sign the account in
  signed_in,       // `userinfo` holds the eleven entries and `loggedin` is 1
  network_failed,  // no reply at all: the account was not judged
};

// Replaces the profile with an empty one, sends the sign-in request for the GBK account name
// and password to `communityhost`, and reads the reply into the profile. A failed request is
// not taken as a rejection. `loggedin` changes only on success. Errors of the reply
// (ReplyNotWellFormed, ReplyEntryMissing) reach the caller.
SigninOutcome userlogin(Session& session, std::string_view communityhost, std::string_view user,
                        std::string_view pass, const SigninFetch& fetch);

}  // namespace vantorel
