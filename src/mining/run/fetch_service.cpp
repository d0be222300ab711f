#include "mining/run/fetch_service.h"

#include <utility>

#include "mining/core/blocked_page.h"

namespace vantorel {

RedirectRule search_redirects(std::string baiduhost) {
  RedirectRule rule;
  rule.other_host = [host = std::move(baiduhost)](std::string_view url) {
    return is_verification_address(url, host);
  };
  return rule;
}

// Where one receiver's answers go. The lock is held while an answer is handed over, so that
// closing waits for a hand-over under way.
struct FetchService::Inbox {
  std::mutex mutex;
  Receive receive;  // empty once closed
};

FetchService::FetchService(GetLimits limits, RedirectRule redirects, PoolThread thread)
    : pool_([this](Fetched fetched) { deliver(std::move(fetched)); }, limits, std::move(redirects),
            thread) {}

FetchService::~FetchService() = default;

FetchService::Receiver FetchService::receiver(Receive receive) {
  auto inbox = std::make_shared<Inbox>();
  inbox->receive = std::move(receive);
  return Receiver(std::move(inbox));
}

bool FetchService::gotourl(const Receiver& receiver, std::uint64_t ticket,
                           std::string url) noexcept {
  if (!receiver.inbox_) return false;
  std::uint64_t own = 0;
  try {
    std::lock_guard lock(mutex_);
    own = next_ticket_++;
    sent_.emplace(own, Sent{receiver.inbox_, ticket});
  } catch (...) {
    return false;
  }
  // Filed before the pool sees it, so its answer always finds it.
  if (pool_.gotourl(own, std::move(url))) return true;
  std::lock_guard lock(mutex_);
  sent_.erase(own);
  return false;
}

void FetchService::deliver(Fetched fetched) {
  Sent sent;
  {
    std::lock_guard lock(mutex_);
    const auto it = sent_.find(fetched.ticket);
    if (it == sent_.end()) return;
    sent = std::move(it->second);
    sent_.erase(it);
  }
  fetched.ticket = sent.ticket;
  std::lock_guard lock(sent.inbox->mutex);
  // A closed receiver's answer is dropped here, and its hold with it.
  if (sent.inbox->receive) sent.inbox->receive(std::move(fetched));
}

FetchService::Receiver& FetchService::Receiver::operator=(Receiver&& other) noexcept {
  if (this != &other) {
    close();
    inbox_ = std::move(other.inbox_);
  }
  return *this;
}

void FetchService::Receiver::close() noexcept {
  if (!inbox_) return;
  Receive gone;
  {
    std::lock_guard lock(inbox_->mutex);
    gone = std::move(inbox_->receive);
    inbox_->receive = nullptr;
  }
  inbox_.reset();
}

}  // namespace vantorel
