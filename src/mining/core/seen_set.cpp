#include "mining/core/seen_set.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace vantorel {
namespace {

std::uint64_t hash_key(std::string_view folded) { return std::hash<std::string_view>{}(folded); }

std::uint64_t make_slot(std::uint64_t hash, std::uint32_t offset) {
  return (hash << 32) | (static_cast<std::uint64_t>(offset) + 1);
}

}  // namespace

SeenSet::SeenSet() : slots_(1024, 0) {}

std::string_view SeenSet::key_at(std::uint32_t offset) const {
  const char* at = blocks_[offset >> kBlockBits].get() + (offset & (kBlockBytes - 1));
  std::uint32_t len;
  std::memcpy(&len, at, sizeof len);
  return {at + sizeof len, len};
}

std::uint32_t SeenSet::store(std::string_view folded) {
  const std::size_t need = sizeof(std::uint32_t) + folded.size();
  if (blocks_.empty() || used_ + need > kBlockBytes) {
    // A new block; a key longer than a block gets one of its own, spanning several numbers.
    const std::size_t spans = std::max<std::size_t>(1, (need + kBlockBytes - 1) / kBlockBytes);
    if ((blocks_.size() + spans) << kBlockBits > (std::uint64_t{1} << 32)) {
      throw std::length_error("seen-keyword set is full");
    }
    current_ = blocks_.size();
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(spans * kBlockBytes));
    blocks_.resize(current_ + spans);
    arena_bytes_ += spans * kBlockBytes;
    used_ = 0;
  }
  const auto offset = static_cast<std::uint32_t>((current_ << kBlockBits) + used_);
  char* at = blocks_[current_].get() + used_;
  const auto len = static_cast<std::uint32_t>(folded.size());
  std::memcpy(at, &len, sizeof len);
  std::memcpy(at + sizeof len, folded.data(), len);
  used_ += need;
  return offset;
}

std::size_t SeenSet::find_slot(std::string_view folded, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return i;
    if (static_cast<std::uint32_t>(slot >> 32) == tag &&
        key_at(static_cast<std::uint32_t>(slot) - 1) == folded) {
      return i;
    }
  }
}

bool SeenSet::contains(std::string_view keyword) const {
  const std::string folded = fold_keyword(keyword);
  return slots_[find_slot(folded, hash_key(folded))] != 0;
}

bool SeenSet::insert(std::string_view keyword) {
  const std::string folded = fold_keyword(keyword);
  const std::uint64_t hash = hash_key(folded);
  std::size_t i = find_slot(folded, hash);
  if (slots_[i] != 0) return false;
  if ((count_ + 1) * 2 > slots_.size()) {
    grow();
    i = find_slot(folded, hash);
  }
  slots_[i] = make_slot(hash, store(folded));
  ++count_;
  return true;
}

void SeenSet::grow() {
  std::vector<std::uint64_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t i = (slot >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::size_t SeenSet::memory_bytes() const {
  return arena_bytes_ + slots_.capacity() * sizeof(std::uint64_t);
}

}  // namespace vantorel
