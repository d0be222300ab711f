// One-time tickets for the synchronised login. The program, having signed in, asks for a
// ticket with the account's name and password and opens the jump address with the ticket
// alone, so the password never reaches the browser's address bar or history.
//
// Tickets live only in this process's memory, under the digest of their text: they last a
// minute at most, so a restart that forgets them costs nothing, nothing about them is ever
// written to disk, and a lookup compares digests, not the secret itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::site {

class SigninTickets {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::seconds kDefaultLifetime{60};
  // Tickets waiting at once; each costs a password check, so only a flood reaches it.
  static constexpr std::size_t kDefaultCapacity = 4096;

  explicit SigninTickets(std::chrono::seconds lifetime = kDefaultLifetime,
                         Clock clock = std::chrono::steady_clock::now,
                         std::size_t capacity = kDefaultCapacity);

  // A fresh ticket for the account: 256 random bits as 64 lower-case hexadecimal digits.
  // Nothing when `capacity` tickets are still waiting.
  std::optional<std::string> issue(std::int64_t account_id);

  // The account of a ticket issued here, not yet redeemed and not expired; the ticket is
  // used up either way. Nothing for any other text.
  std::optional<std::int64_t> redeem(std::string_view ticket);

 private:
  struct Entry {
    std::int64_t account_id;
    std::chrono::steady_clock::time_point expires;
  };
  void forget_expired(std::chrono::steady_clock::time_point now);

  const std::chrono::seconds lifetime_;
  const Clock clock_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::map<std::string, Entry> by_digest_;
};

// True for text of a ticket's shape (64 lower-case hexadecimal digits).
bool is_ticket_text(std::string_view text);

}  // namespace vantorel::site
