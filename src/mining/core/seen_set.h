// The seen-keyword set: every keyword added to the table since the program started, compared
// apart from letter case. Nothing is ever removed, so keys live in an append-only arena of
// blocks (growing never copies them) and an open-addressing table of 64-bit slots points into
// it: O(1) per keyword, about 34 bytes each. The slot table grows without a pause: a table of
// twice the size takes new keys at once while the old one's slots move over a few per insert.
// The arena keeps each keyword as it was first added, so the table can show its rows' keywords
// from here instead of keeping a second copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/case_fold.h"

namespace vantorel {

// The membership key of a GBK keyword: ASCII and full-width capitals lowered (text/case_fold.h).
inline std::string fold_keyword(std::string_view gbk) {
  return fold_case(gbk, FoldWidth::full_width);
}

// The set cannot take a keyword: it is longer than a key's length holds (2 GiB), or the arena's
// 32-bit offsets are spent (4 GiB of keys). A length error, as for a container past its size.
class SeenSetError : public std::length_error {
 public:
  using std::length_error::length_error;
};

class SeenSet {
 public:
  SeenSet();

  bool contains(std::string_view keyword) const;
  // Adds the keyword; returns false when it was already seen.
  bool insert(std::string_view keyword) { return add(keyword).added; }

  struct Added {
    bool added;            // false: it was already seen
    std::uint32_t offset;  // where the keyword as first added stays, for text()
  };
  // Throws SeenSetError when the keyword cannot be stored.
  Added add(std::string_view keyword);
  // The keyword stored at an offset that add() gave, exactly as it was first added.
  std::string_view text(std::uint32_t offset) const {
    const char* at = blocks_[offset >> kBlockBits].get() + (offset & (kBlockBytes - 1));
    std::uint32_t len;
    std::memcpy(&len, at, sizeof len);
    return {at + sizeof len, len & ~kHasCapitals};
  }
  // Starts loading the keyword at an offset into the cache, for a walk that will call text()
  // on offsets in no order of the arena's (the rows after a sort). Two lines: a keyword and its
  // length often straddle one boundary.
  void prefetch(std::uint32_t offset) const {
    const char* at = blocks_[offset >> kBlockBits].get() + (offset & (kBlockBytes - 1));
#if defined(__x86_64__) || defined(__i386__)
    // GCC 12 drops __builtin_prefetch here as dead code; the instruction itself stays. The
    // second line is named by an offset in the instruction, as it may lie past the block.
    asm volatile("prefetcht0 (%0)\n\tprefetcht0 31(%0)" : : "r"(at));
#else
    __builtin_prefetch(at);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + 31));
#endif
  }

  std::size_t size() const { return count_; }
  // Bytes held by the set's own storage (arena and slots).
  std::size_t memory_bytes() const;

 private:
  // A zero-filled array of slots (0 = empty; else hash low 32 bits << 32 | (offset + 1)),
  // mapped from the system when large, so that it arrives as fresh zero pages without a pass
  // over it whatever state the allocator is in; small ones come from calloc.
  struct Slots {
    struct Free {
      std::size_t bytes;
      void operator()(std::uint64_t* p) const;
    };
    std::unique_ptr<std::uint64_t[], Free> at{nullptr, Free{0}};
    std::size_t size = 0;
    std::uintptr_t released_to = 0;  // memory below this address has gone back to the system
    explicit Slots(std::size_t n = 0);
    // The slot that holds the key, or the empty slot where it would go.
    std::size_t find(const SeenSet& set, std::string_view folded, std::uint64_t hash) const;
    // The slot at or after `from` that holds the key, or 0, probing as if the slots below
    // `from` were not there.
    std::uint64_t holding_from(const SeenSet& set, std::string_view folded, std::uint64_t hash,
                               std::size_t from) const;
    // Gives the memory of the slots below `end` back to the system, in pieces of some size.
    void release_below(std::size_t end);
  };

  // Whether the key stored at offset folds to `folded`.
  bool matches(std::uint32_t offset, std::string_view folded) const;
  // The slot that holds the key, or 0.
  std::uint64_t holding(std::string_view folded, std::uint64_t hash) const;
  // Stores the keyword in the arena; returns its offset.
  std::uint32_t store(std::string_view keyword, std::string_view folded);
  void place(std::uint64_t slot);
  // Moves up to `count` slots of the old table into the current one and gives their memory
  // back; frees the table when done.
  void move_old(std::size_t count);

  // Arena offsets address blocks of kBlockBytes: block = offset / kBlockBytes. Each key is a
  // 4-byte length and its bytes, never split across blocks. The first blocks are small and
  // double in size up to kBlockBytes, so a small set stays small; a key longer than a block
  // gets a block of its own spanning several block numbers (the numbers after the first stay
  // empty). The length's top bit says that the keyword has capitals, so that it differs from
  // its folded key; most have none and compare as they stand.
  static constexpr std::uint32_t kBlockBits = 22;
  static constexpr std::uint32_t kBlockBytes = 1u << kBlockBits;
  static constexpr std::size_t kFirstBlockBytes = 4096;
  static constexpr std::uint32_t kHasCapitals = 0x80000000u;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t current_ = 0;      // number of the block that takes new keys
  std::size_t capacity_ = 0;     // its size
  std::size_t used_ = 0;         // bytes used in it
  std::size_t arena_bytes_ = 0;  // bytes allocated for blocks
  Slots slots_;                  // takes new keys
  Slots old_;                    // the table before the last growth, until its slots have moved
  std::size_t moved_ = 0;        // slots of old_ moved so far
  std::size_t count_ = 0;
};

}  // namespace vantorel
