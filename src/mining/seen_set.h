// The seen-keyword set: every keyword added to the table since the program started, compared
// apart from letter case. Nothing is ever removed, so keys live in one append-only arena and an
// open-addressing table of 64-bit slots points into it: O(1) per keyword, about 30 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The membership key of a GBK keyword: ASCII A-Z and full-width Ａ-Ｚ (A3 C1-A3 DA) folded to
// lower case, character by character, so that the trail byte of a two-byte character is never
// taken for a letter.
std::string fold_keyword(std::string_view gbk);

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
  void grow();

  std::vector<char> arena_;           // each key: 4-byte length, then its bytes
  std::vector<std::uint64_t> slots_;  // 0 = empty; else hash low 32 bits << 32 | (offset + 1)
  std::size_t count_ = 0;
};

}  // namespace vantorel
