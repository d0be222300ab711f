/*
 * Both operations check their input first, then hash the new password outside any store.with call,
 * then write. A refusal comes back as text in AccountChange, and the first problem found ends the
 * operation.
 */
#include "site/accounts.h"

#include "site/account_rules.h"
#include "site/account_store.h"
#include "site/passwords.h"
#include "site/session_store.h"
#include "site/signin_check.h"
#include "site/time_text.h"

namespace vantorel::site {
namespace {

AccountChange refused(std::string problem) { return {false, std::move(problem), 0}; }

}  // namespace

AccountChange register_account(Store& store, std::string_view name, std::string_view email,
                               std::string_view password, std::string_view confirmation) {
  // All three checks run, but the first problem in the order name, password, e-mail is the one
  // reported.
  for (const std::optional<std::string>& problem :
       {check_account_name(name), check_password(password), check_email(email)}) {
    if (problem) return refused(*problem);
  }
  if (password != confirmation) return refused("两次输入的密码不一致。");
  // This early look-up spares the hashing for a name already in use; the insert below has the
  // final say.
  const bool taken =
      store.with([&](Database& db) { return find_account_by_name(db, name).has_value(); });
  if (taken) return refused("该用户名已被注册。");
  const std::string hash = hash_password(password);
  const auto id = store.with(
      [&](Database& db) { return insert_account(db, name, email, hash, now_seconds()); });
  // Another registration may have taken the name between the look-up and the insert.
  if (!id) return refused("该用户名已被注册。");
  return {true, {}, *id};
}

AccountChange change_password(Store& store, std::int64_t account_id, std::string_view old_password,
                              std::string_view new_password, std::string_view confirmation,
                              std::string_view keep_session_digest) {
  // The old password comes first, so nothing is said about the new one until the old one is
  // accepted.
  switch (check_password_of(store, account_id, old_password)) {
    case SigninCheck::Result::kAccepted:
      break;
    case SigninCheck::Result::kLocked:
      return refused("密码错误次数过多，请 10 分钟后再试。");
    case SigninCheck::Result::kRejected:
      return refused("原密码错误。");
  }
  if (const auto problem = check_password(new_password)) return refused(*problem);
  if (new_password != confirmation) return refused("两次输入的新密码不一致。");
  const std::string hash = hash_password(new_password);
  store.with([&](Database& db) {
    // One transaction covers both steps, so the new hash and the end of the other sessions take
    // effect together at the commit.
    Transaction transaction(db);
    set_password_hash(db, account_id, hash);
    delete_other_sessions(db, account_id, keep_session_digest);
    transaction.commit();
  });
  return {true, {}, account_id};
}

}  // namespace vantorel::site
