#include "mining/core/keyword_join.h"

namespace vantorel {

void KeywordJoin::expect(QueryKey key, std::vector<bool> asked) {
  Slot slot;
  slot.settled.resize(asked.size());
  for (std::size_t s = 0; s < asked.size(); ++s) slot.settled[s] = !asked[s];
  slot.held.resize(asked.size());
  slot.passing.resize(asked.size());
  while (slot.next < slot.settled.size() && slot.settled[slot.next]) ++slot.next;
  if (slot.next < slot.settled.size()) slots_[key] = std::move(slot);
}

std::vector<KeywordJoin::Answer> KeywordJoin::settle(QueryKey key, Answer answer) {
  std::vector<Answer> ready;
  const auto it = slots_.find(key);
  if (it == slots_.end()) {
    // Not awaited (asked by an earlier run): it merges as it comes.
    ready.push_back(std::move(answer));
    return ready;
  }
  Slot& slot = it->second;
  const std::size_t source = answer.source;
  if (source >= slot.settled.size()) return ready;
  if (slot.passing[source]) {
    slot.passing[source] = false;
    ready.push_back(std::move(answer));
    return ready;
  }
  if (slot.settled[source]) return ready;  // a second answer
  slot.settled[source] = true;
  slot.held[source] = std::move(answer);
  return advance(it);
}

std::vector<KeywordJoin::Answer> KeywordJoin::release(QueryKey key, std::size_t source) {
  const auto it = slots_.find(key);
  if (it == slots_.end() || source >= it->second.settled.size() || it->second.settled[source]) {
    return {};
  }
  it->second.settled[source] = true;
  it->second.passing[source] = true;
  return advance(it);
}

std::vector<KeywordJoin::Answer> KeywordJoin::advance(std::map<QueryKey, Slot>::iterator it) {
  std::vector<Answer> ready;
  Slot& slot = it->second;
  while (slot.next < slot.settled.size() && slot.settled[slot.next]) {
    if (slot.held[slot.next]) ready.push_back(std::move(*slot.held[slot.next]));
    ++slot.next;
  }
  // Merged whole: a released answer that comes later merges as it comes, with no slot.
  if (slot.next == slot.settled.size()) slots_.erase(it);
  return ready;
}

}  // namespace vantorel
