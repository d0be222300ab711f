/*
 * Issues random tickets and trades each back for its account at most once. issue files the account
 * and expiry under the ticket's digest and hands out the text; redeem digests the text it gets and
 * removes the entry it finds. One mutex guards the map, so of two concurrent redeems of a ticket
 * only one finds it.
 */
#include "site/signin_tickets.h"

#include <algorithm>
#include <utility>

#include "site/tokens.h"

namespace vantorel::site {
namespace {

constexpr std::size_t kTicketBytes = 32;

}  // namespace

SigninTickets::SigninTickets(std::chrono::seconds lifetime, Clock clock, std::size_t capacity)
    : lifetime_(lifetime), clock_(std::move(clock)), capacity_(capacity) {}

std::optional<std::string> SigninTickets::issue(std::int64_t account_id) {
  std::string ticket = random_hex(kTicketBytes);
  const std::string digest = token_digest(ticket);
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  // Expired tickets go first, so they take no room in the capacity test.
  forget_expired(now);
  if (by_digest_.size() >= capacity_) return std::nullopt;
  by_digest_[digest] = Entry{account_id, now + lifetime_};
  return ticket;
}

std::optional<std::int64_t> SigninTickets::redeem(std::string_view ticket) {
  if (!is_ticket_text(ticket)) return std::nullopt;
  const std::string digest = token_digest(ticket);
  std::lock_guard lock(mutex_);
  const auto found = by_digest_.find(digest);
  if (found == by_digest_.end()) return std::nullopt;
  // Copied out because the erase below destroys the entry.
  const Entry entry = found->second;
  by_digest_.erase(found);
  // The end is exclusive: with a 60 s lifetime, a ticket issued at 0 passes at 59 and fails at 60.
  if (clock_() >= entry.expires) return std::nullopt;
  return entry.account_id;
}

void SigninTickets::forget_expired(std::chrono::steady_clock::time_point now) {
  std::erase_if(by_digest_, [now](const auto& item) { return now >= item.second.expires; });
}

bool is_ticket_text(std::string_view text) {
  return text.size() == kTicketBytes * 2 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace vantorel::site
