#include "site/signin_check.h"

#include "site/passwords.h"
#include "site/signin_failures.h"
#include "site/time_text.h"

namespace vantorel::site {
namespace {

bool is_locked(Database& db, std::int64_t account_id, std::int64_t now) {
  return count_signin_failures(db, account_id, now - kSigninWindowSeconds) > kMaxSigninFailures;
}

// Verifies outside the database lock; records a failure when the password is wrong.
SigninCheck::Result verify(Store& store, const Account& account, std::string_view password) {
  if (verify_password(account.password_hash, password)) return SigninCheck::Result::kAccepted;
  store.with([&](Database& db) {
    const std::int64_t now = now_seconds();
    forget_signin_failures(db, now - kSigninWindowSeconds);
    record_signin_failure(db, account.id, now);
  });
  return SigninCheck::Result::kRejected;
}

}  // namespace

SigninCheck check_signin(Store& store, std::string_view name, std::string_view password) {
  SigninCheck check;
  bool locked = false;
  const auto account = store.with([&](Database& db) {
    auto found = find_account_by_name(db, name);
    locked = found && is_locked(db, found->id, now_seconds());
    return found;
  });
  if (!account) {
    verify_against_nothing(password);
    return check;
  }
  if (locked) {
    check.result = SigninCheck::Result::kLocked;
    return check;
  }
  check.result = verify(store, *account, password);
  if (check.result == SigninCheck::Result::kAccepted) {
    check.account = *account;
    store.with([&](Database& db) { set_last_signin(db, account->id, now_seconds()); });
  }
  return check;
}

SigninCheck::Result check_password_of(Store& store, std::int64_t account_id,
                                      std::string_view password) {
  bool locked = false;
  const auto account = store.with([&](Database& db) {
    auto found = find_account_by_id(db, account_id);
    locked = found && is_locked(db, found->id, now_seconds());
    return found;
  });
  if (!account) return SigninCheck::Result::kRejected;
  if (locked) return SigninCheck::Result::kLocked;
  return verify(store, *account, password);
}

}  // namespace vantorel::site
