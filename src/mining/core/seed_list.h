// A batch's list of seeds: one UTF-8 seed a line, blank lines and comments ('#' first) left
// out, a seed that folds to one before it (as the seen set folds) left out too; and the name
// each seed's files take in the batch's folder.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

class SeedListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SeedEntry {
  std::size_t line = 0;  // 1 for the file's first line
  std::string seed;      // UTF-8, without blanks at either end
  std::string name;      // seed_file_stem(line, seed)
  bool operator==(const SeedEntry&) const = default;
};

struct SeedList {
  std::vector<SeedEntry> seeds;  // in the file's order
  std::size_t folded = 0;        // lines left out as the same seed as an earlier one
};

// Reads the list; a line ends at LF, with a CR before it dropped. Throws SeedListError naming
// the first line that is not UTF-8.
SeedList read_seed_list(std::string_view text);

// "NNNN-SEED": the line number zero-padded to four digits (more when it needs them), and the
// seed with '/', blanks and control characters made '_', cut at a character so that the
// name stays within kMaxSeedStem bytes and its files' names within the system's limit.
inline constexpr std::size_t kMaxSeedStem = 200;
std::string seed_file_stem(std::size_t line, std::string_view seed);

}  // namespace vantorel
