#include "mining/run/forum_post.h"

#include "account/core/community_site.h"
#include "export/core/forum_share.h"

namespace vantorel {

void sendpost(ForumClient& client, const std::string& communityhost, const std::string& username,
              const std::string& subject, const std::string& message) noexcept {
  try {
    client.post(community::send_post_address(communityhost),
                share_post_body(username, subject, message));
  } catch (...) {
    // A post that cannot even be written leaves no trace either.
  }
}

std::optional<SharePost> share_post(const KeywordTable& table, std::string_view seed,
                                    std::string_view date_time) noexcept {
  try {
    return SharePost{share_subject(seed, table.row_count(), date_time), share_message(table)};
  } catch (...) {
    // As a post that cannot be written: no trace.
    return std::nullopt;
  }
}

}  // namespace vantorel
