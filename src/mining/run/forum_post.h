// The forum post `sendpost`: the five form fields of a share, posted to the community site's
// "/send.php" through the window's forum client. Failures leave no trace.
#pragma once

#include <string>
#include <string_view>

#include "mining/core/keyword_table.h"
#include "net/forum_client.h"

namespace vantorel {

// `communityhost` is "host" or "host:port"; all texts are GBK.
void sendpost(ForumClient& client, const std::string& communityhost, const std::string& username,
              const std::string& subject, const std::string& message) noexcept;

// The share of a completed crawl: its subject (ending in `date_time`, GBK) and the first rows
// of `table`, posted by sendpost.
void share_table(ForumClient& client, const std::string& communityhost, const std::string& username,
                 const KeywordTable& table, std::string_view seed,
                 std::string_view date_time) noexcept;

}  // namespace vantorel
