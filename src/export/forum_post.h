// The forum post `sendpost`: the five form fields of a share, posted to the community site's
// "/send.php" through the window's forum client. Failures leave no trace.
#pragma once

#include <string>

#include "net/forum_client.h"

namespace vantorel {

// `communityhost` is "host" or "host:port"; all texts are GBK.
void sendpost(ForumClient& client, const std::string& communityhost, const std::string& username,
              const std::string& subject, const std::string& message) noexcept;

}  // namespace vantorel
