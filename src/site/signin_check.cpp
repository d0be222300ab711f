#include "site/signin_check.h"

#include <optional>

#include "site/passwords.h"
#include "site/signin_failures.h"
#include "site/time_text.h"

namespace vantorel::site {
namespace {

// An attempt is counted as a failure before its password is checked, in the same transaction
// as the lock test, and withdrawn when the password proves right. So however many guesses run
// at once, at most kMaxSigninFailures + 1 are checked inside the window.
std::optional<std::int64_t> reserve_attempt(Database& db, std::int64_t account_id) {
  Transaction transaction(db);
  const std::int64_t now = now_seconds();
  forget_signin_failures(db, now - kSigninWindowSeconds);
  if (count_signin_failures(db, account_id, now - kSigninWindowSeconds) > kMaxSigninFailures) {
    return std::nullopt;
  }
  const std::int64_t reserved = record_signin_failure(db, account_id, now);
  transaction.commit();
  return reserved;
}

// Verifies outside the database lock; the reservation stays as the failure when the password
// is wrong. `on_accept` runs with the database when it is right. When the check itself fails
// (the hashing worker died: the site's fault, not the user's) the reservation is withdrawn
// before the error goes on, so that no answer 500 counts toward the lock-out.
template <typename OnAccept>
SigninCheck::Result verify(Store& store, const Account& account, std::int64_t reserved,
                           std::string_view password, OnAccept on_accept) {
  bool right = false;
  try {
    right = verify_password(account.password_hash, password);
  } catch (...) {
    store.with([&](Database& db) { drop_signin_failure(db, reserved); });
    throw;
  }
  if (!right) return SigninCheck::Result::kRejected;
  store.with([&](Database& db) {
    drop_signin_failure(db, reserved);
    on_accept(db);
  });
  return SigninCheck::Result::kAccepted;
}

}  // namespace

SigninCheck check_signin(Store& store, std::string_view name, std::string_view password) {
  SigninCheck check;
  std::optional<std::int64_t> reserved;
  const auto account = store.with([&](Database& db) {
    auto found = find_account_by_name(db, name);
    if (found) reserved = reserve_attempt(db, found->id);
    return found;
  });
  if (!account) {
    verify_against_nothing(password);
    return check;
  }
  if (!reserved) {
    check.result = SigninCheck::Result::kLocked;
    return check;
  }
  check.result = verify(store, *account, *reserved, password,
                        [&](Database& db) { set_last_signin(db, account->id, now_seconds()); });
  if (check.result == SigninCheck::Result::kAccepted) check.account = *account;
  return check;
}

SigninCheck::Result check_password_of(Store& store, std::int64_t account_id,
                                      std::string_view password) {
  std::optional<std::int64_t> reserved;
  const auto account = store.with([&](Database& db) {
    auto found = find_account_by_id(db, account_id);
    if (found) reserved = reserve_attempt(db, found->id);
    return found;
  });
  if (!account) return SigninCheck::Result::kRejected;
  if (!reserved) return SigninCheck::Result::kLocked;
  return verify(store, *account, *reserved, password, [](Database&) {});
}

}  // namespace vantorel::site
