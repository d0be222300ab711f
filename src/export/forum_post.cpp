#include "export/forum_post.h"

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

}  // namespace vantorel
