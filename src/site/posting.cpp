/*
 * Checks a posted thread and stores it together with the point for its account. The checks that
 * need only the fields come first, so a bad post is turned away before the store is used; those on
 * the account run inside store.with, in the same transaction as the writes.
 */
#include "site/posting.h"

#include "site/account_store.h"
#include "site/gbk_text.h"
#include "site/thread_store.h"
#include "site/time_text.h"

namespace vantorel::site {

PostOutcome post_thread(Store& store, const NewThread& post) {
  using Result = PostOutcome::Result;
  // fid is compared as text, so "19" passes and "019" does not.
  if (post.action != "newthread" || post.fid != std::to_string(kShareForumId))
    return {Result::kNotANewThread};
  if (post.subject.empty() || post.message.empty() || has_control_bytes(post.subject))
    return {Result::kMalformed};
  if (post.subject.size() > kSubjectMaxBytes || post.message.size() > kMessageMaxBytes)
    return {Result::kTooLong};
  return store.with([&](Database& db) -> PostOutcome {
    Transaction transaction(db);
    const auto account = find_account_by_name(db, post.username);
    if (!account) return {Result::kUnknownAccount};
    const std::int64_t now = now_seconds();
    const auto last = last_thread_time(db, account->id);
    // With now = 1000 the bound is 940: a last thread at 941 is too recent, one at 940 is old
    // enough. An account without threads has no last time and passes.
    if (last && *last > now - kPostIntervalSeconds) return {Result::kTooSoon};
    const std::int64_t id =
        insert_thread(db, kShareForumId, account->id, post.subject, post.message, now);
    add_points(db, account->id, 1);
    transaction.commit();
    return {Result::kStored, id};
  });
}

}  // namespace vantorel::site
