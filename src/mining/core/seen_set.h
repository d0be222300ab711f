// The seen-keyword set: every keyword added to the table since the program started, compared
// apart from letter case. Nothing is ever removed, so keys live in an append-only arena of
// fixed blocks (growing never copies them) and an open-addressing table of 64-bit slots points
// into it: O(1) per keyword, about 34 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/case_fold.h"

namespace vantorel {

// The membership key of a GBK keyword: ASCII and full-width capitals lowered (text/case_fold.h).
inline std::string fold_keyword(std::string_view gbk) {
  return fold_case(gbk, FoldWidth::full_width);
}

class SeenSet {
 public:
  SeenSet();

  bool contains(std::string_view keyword) const;
  // Adds the keyword; returns false when it was already seen.
  bool insert(std::string_view keyword);
  std::size_t size() const { return count_; }
  // Bytes held by the set's own storage (arena and slots).
  std::size_t memory_bytes() const;

 private:
  std::size_t find_slot(std::string_view folded, std::uint64_t hash) const;
  std::string_view key_at(std::uint32_t offset) const;
  // Stores the key in the arena; returns its offset.
  std::uint32_t store(std::string_view folded);
  void grow();

  // Arena offsets address blocks of kBlockBytes: block = offset / kBlockBytes. Each key is a
  // 4-byte length and its bytes, never split across blocks; a key longer than a block gets a
  // block of its own spanning several block numbers (the numbers after the first stay empty).
  static constexpr std::uint32_t kBlockBits = 22;
  static constexpr std::uint32_t kBlockBytes = 1u << kBlockBits;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t current_ = 0;           // number of the block that takes new keys
  std::size_t used_ = 0;              // bytes used in it
  std::size_t arena_bytes_ = 0;       // bytes allocated for blocks
  std::vector<std::uint64_t> slots_;  // 0 = empty; else hash low 32 bits << 32 | (offset + 1)
  std::size_t count_ = 0;
};

}  // namespace vantorel
