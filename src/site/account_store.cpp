/*
 * Reads and writes rows of the accounts table, with one prepared statement per call. Both finders
 * share a column list and a row reader; look-up by name and insertion share one key function, so
 * stored and searched keys are made alike. No function here opens a transaction, so a caller whose
 * changes must hold together has to open one.
 */
#include "site/account_store.h"

#include "text/case_fold.h"

namespace vantorel::site {
namespace {

// read_account reads these columns by position, so the order here must match its indexes; the
// trailing blank separates the text from the WHERE added to it.
constexpr std::string_view kColumns =
    "SELECT id, name, email, password_hash, points, registered_at, last_signin_at FROM accounts ";

Account read_account(const Statement& row) {
  Account account;
  account.id = row.int64(0);
  account.name = row.bytes(1);
  account.email = row.bytes(2);
  account.password_hash = row.bytes(3);
  account.points = row.int64(4);
  account.registered_at = row.int64(5);
  // May be NULL: insert_account leaves this column out.
  account.last_signin_at = row.optional_int64(6);
  return account;
}

// Equal keys mean names equal ignoring ASCII case. Full-width letters are told apart: the
// stored keys were made so.
std::string name_key(std::string_view name) { return fold_case(name, FoldWidth::ascii); }

}  // namespace

std::optional<Account> find_account_by_name(Database& db, std::string_view name) {
  Statement select = db.prepare(std::string(kColumns) + "WHERE name_key = ?");
  select.bind_bytes(1, name_key(name));
  if (!select.step()) return std::nullopt;
  return read_account(select);
}

std::optional<Account> find_account_by_id(Database& db, std::int64_t id) {
  Statement select = db.prepare(std::string(kColumns) + "WHERE id = ?");
  select.bind(1, id);
  if (!select.step()) return std::nullopt;
  return read_account(select);
}

std::optional<std::int64_t> insert_account(Database& db, std::string_view name,
                                           std::string_view email, std::string_view password_hash,
                                           std::int64_t now) {
  Statement insert = db.prepare(
      "INSERT INTO accounts (name, name_key, email, password_hash, registered_at) "
      "VALUES (?, ?, ?, ?, ?) ON CONFLICT (name_key) DO NOTHING");
  insert.bind_bytes(1, name)
      .bind_bytes(2, name_key(name))
      .bind_text(3, email)
      .bind_text(4, password_hash)
      .bind(5, now)
      .run();
  // On a taken key the insert does nothing and raises no error, so the change count is what shows
  // it; last_insert_id would not belong to this call then.
  if (db.changes() == 0) return std::nullopt;
  return db.last_insert_id();
}

void set_password_hash(Database& db, std::int64_t account_id, std::string_view password_hash) {
  db.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?")
      .bind_text(1, password_hash)
      .bind(2, account_id)
      .run();
}

void set_last_signin(Database& db, std::int64_t account_id, std::int64_t at) {
  db.prepare("UPDATE accounts SET last_signin_at = ? WHERE id = ?")
      .bind(1, at)
      .bind(2, account_id)
      .run();
}

// The sum is made inside the UPDATE, so two additions cannot overwrite each other as a separate
// read and write could. A negative value subtracts; an unknown id changes no row and gives no
// error.
void add_points(Database& db, std::int64_t account_id, std::int64_t points) {
  db.prepare("UPDATE accounts SET points = points + ? WHERE id = ?")
      .bind(1, points)
      .bind(2, account_id)
      .run();
}

}  // namespace vantorel::site
