// The forum post `sendpost`: the five form fields of a share, posted to the community site's
// "/send.php" through the window's forum client. Failures leave no trace.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mining/core/keyword_table.h"
#include "net/forum_client.h"

namespace vantorel {

// `communityhost` is "host" or "host:port"; all texts are GBK.
void sendpost(ForumClient& client, const std::string& communityhost, const std::string& username,
              const std::string& subject, const std::string& message) noexcept;

// The texts of a completed crawl's share: its subject (ending in `date_time`, GBK) and the
// first rows of `table`, to be posted by sendpost; nothing when they cannot be made (the share
// is then left out, without a trace).
struct SharePost {
  std::string subject;
  std::string message;
};
std::optional<SharePost> share_post(const KeywordTable& table, std::string_view seed,
                                    std::string_view date_time) noexcept;

}  // namespace vantorel
