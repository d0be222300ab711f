#include "mining/core/seen_set.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace vantorel {
namespace {

std::uint64_t hash_key(std::string_view folded) { return std::hash<std::string_view>{}(folded); }

std::uint64_t make_slot(std::uint64_t hash, std::uint32_t offset) {
  return (hash << 32) | (static_cast<std::uint64_t>(offset) + 1);
}

}  // namespace

namespace {

constexpr std::size_t kFirstSlots = 64;
// Old slots moved per insert. A table grows when half full, so the next growth is as many
// inserts away as the old table has slots over two: moving 4 per insert ends well before.
constexpr std::size_t kMovePerInsert = 4;
// Slot tables from this size on are mapped from the system directly.
constexpr std::size_t kMappedBytes = 1u << 20;

}  // namespace

void SeenSet::Slots::Free::operator()(std::uint64_t* p) const {
  if (bytes >= kMappedBytes) {
    munmap(p, bytes);
  } else {
    std::free(p);
  }
}

SeenSet::Slots::Slots(std::size_t n) : size(n) {
  if (n == 0) return;
  const std::size_t bytes = n * sizeof(std::uint64_t);
  void* p = nullptr;
  if (bytes >= kMappedBytes) {
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) p = nullptr;
  } else {
    p = std::calloc(n, sizeof(std::uint64_t));
  }
  if (p == nullptr) throw std::bad_alloc();
  at = std::unique_ptr<std::uint64_t[], Free>(static_cast<std::uint64_t*>(p), Free{bytes});
}

std::size_t SeenSet::Slots::find(const SeenSet& set, std::string_view folded,
                                 std::uint64_t hash) const {
  const std::size_t mask = size - 1;
  const auto tag = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = at[i];
    if (slot == 0) return i;
    if (static_cast<std::uint32_t>(slot >> 32) == tag &&
        set.matches(static_cast<std::uint32_t>(slot) - 1, folded)) {
      return i;
    }
  }
}

std::uint64_t SeenSet::Slots::holding_from(const SeenSet& set, std::string_view folded,
                                           std::uint64_t hash, std::size_t from) const {
  // A key in a slot below `from` has moved to the current table. A key at or after it was
  // placed along a run of taken slots that, cut at `from`, still leads to it from its home
  // slot or from `from`, wrapping round to `from` instead of 0.
  const auto tag = static_cast<std::uint32_t>(hash);
  std::size_t i = std::max<std::size_t>(hash & (size - 1), from);
  for (std::size_t left = size - from; left > 0; --left, i = i + 1 == size ? from : i + 1) {
    const std::uint64_t slot = at[i];
    if (slot == 0) return 0;
    if (static_cast<std::uint32_t>(slot >> 32) == tag &&
        set.matches(static_cast<std::uint32_t>(slot) - 1, folded)) {
      return slot;
    }
  }
  return 0;
}

void SeenSet::Slots::release_below(std::size_t end) {
  // Whole pages only, in steps of kReleaseBytes, so that freeing a large table at the end of
  // its move costs next to nothing instead of a pause.
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uintptr_t kReleaseBytes = 256 << 10;
  const auto base = reinterpret_cast<std::uintptr_t>(at.get());
  const std::uintptr_t from = std::max(released_to, (base + kPage - 1) & ~(kPage - 1));
  const std::uintptr_t to = (base + end * sizeof(std::uint64_t)) & ~(kPage - 1);
  if (to < from + kReleaseBytes) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  released_to = to;
}

SeenSet::SeenSet() : slots_(kFirstSlots) {}

bool SeenSet::matches(std::uint32_t offset, std::string_view folded) const {
  const char* at = blocks_[offset >> kBlockBits].get() + (offset & (kBlockBytes - 1));
  std::uint32_t len;
  std::memcpy(&len, at, sizeof len);
  if ((len & ~kHasCapitals) != folded.size()) return false;
  const std::string_view stored(at + sizeof len, folded.size());
  return (len & kHasCapitals) == 0 ? stored == folded : fold_keyword(stored) == folded;
}

std::uint32_t SeenSet::store(std::string_view keyword, std::string_view folded) {
  if (keyword.size() >= kHasCapitals) throw SeenSetError("keyword too long");
  const std::size_t need = sizeof(std::uint32_t) + keyword.size();
  if (blocks_.empty() || used_ + need > capacity_) {
    // A new block, twice the last up to kBlockBytes; a key longer than a block gets one of
    // its own, spanning several numbers.
    const std::size_t size =
        std::max({need, kFirstBlockBytes, std::min<std::size_t>(capacity_ * 2, kBlockBytes)});
    const std::size_t spans = (size + kBlockBytes - 1) / kBlockBytes;
    if ((blocks_.size() + spans) << kBlockBits > (std::uint64_t{1} << 32)) {
      throw SeenSetError("seen-keyword set is full");
    }
    current_ = blocks_.size();
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    blocks_.resize(current_ + spans);
    arena_bytes_ += size;
    capacity_ = size;
    used_ = 0;
  }
  const auto offset = static_cast<std::uint32_t>((current_ << kBlockBits) + used_);
  char* at = blocks_[current_].get() + used_;
  const auto len = static_cast<std::uint32_t>(keyword.size());
  const std::uint32_t head = len | (keyword == folded ? 0 : kHasCapitals);
  std::memcpy(at, &head, sizeof head);
  std::memcpy(at + sizeof head, keyword.data(), len);
  used_ += need;
  return offset;
}

std::uint64_t SeenSet::holding(std::string_view folded, std::uint64_t hash) const {
  if (const std::uint64_t slot = slots_.at[slots_.find(*this, folded, hash)]; slot != 0) {
    return slot;
  }
  return old_.size != 0 ? old_.holding_from(*this, folded, hash, moved_) : 0;
}

bool SeenSet::contains(std::string_view keyword) const {
  const std::string folded = fold_keyword(keyword);
  return holding(folded, hash_key(folded)) != 0;
}

SeenSet::Added SeenSet::add(std::string_view keyword) {
  const std::string folded = fold_keyword(keyword);
  const std::uint64_t hash = hash_key(folded);
  if (const std::uint64_t slot = holding(folded, hash); slot != 0) {
    return {false, static_cast<std::uint32_t>(slot) - 1};
  }
  if ((count_ + 1) * 2 > slots_.size) {
    move_old(old_.size);  // never left over at this point; finished here should it be
    old_ = std::move(slots_);
    slots_ = Slots(old_.size * 2);
    moved_ = 0;
  }
  const std::uint32_t offset = store(keyword, folded);
  place(make_slot(hash, offset));
  ++count_;
  move_old(kMovePerInsert);
  return {true, offset};
}

void SeenSet::place(std::uint64_t slot) {
  const std::size_t mask = slots_.size - 1;
  std::size_t i = (slot >> 32) & mask;
  while (slots_.at[i] != 0) i = (i + 1) & mask;
  slots_.at[i] = slot;
}

void SeenSet::move_old(std::size_t count) {
  if (old_.size == 0) return;
  const std::size_t end = std::min(old_.size, moved_ + count);
  for (; moved_ < end; ++moved_) {
    if (old_.at[moved_] != 0) place(old_.at[moved_]);
  }
  if (moved_ == old_.size) {
    old_ = Slots();
  } else {
    old_.release_below(moved_);
  }
}

std::size_t SeenSet::memory_bytes() const {
  return arena_bytes_ + (slots_.size + old_.size) * sizeof(std::uint64_t);
}

}  // namespace vantorel
