// What every transfer of the program shares: curl's one-time set-up and the User-Agent of the
// community-site client.
#pragma once

namespace vantorel {

// Runs curl_global_init once, before the first handle; safe to call from any thread.
void curl_global_once();

// The User-Agent of the sign-in request and of the forum post.
inline constexpr char kCommunityUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";

}  // namespace vantorel
