// Forum threads in the database. Subject and message are the GBK bytes that were posted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/sqlite_db.h"

namespace vantorel::site {

struct Thread {
  std::int64_t id = 0;
  std::int64_t fid = 0;
  std::int64_t account_id = 0;
  std::string author;  // the account's name, GBK
  std::string subject;
  std::string message;  // empty in listings
  std::int64_t created_at = 0;
};

std::int64_t insert_thread(Database& db, std::int64_t fid, std::int64_t account_id,
                           std::string_view subject, std::string_view message, std::int64_t now);

// With its message.
std::optional<Thread> find_thread(Database& db, std::int64_t id);

// Newest first, without messages.
std::vector<Thread> latest_threads_in_forum(Database& db, std::int64_t fid, int limit);
std::vector<Thread> latest_threads_of_account(Database& db, std::int64_t account_id, int limit);

std::int64_t count_threads_of_account(Database& db, std::int64_t account_id);
// When the account's newest thread was posted, if it has any.
std::optional<std::int64_t> last_thread_time(Database& db, std::int64_t account_id);

}  // namespace vantorel::site
