#include "mining/core/page_marks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "mining/core/markup_scan.h"
#include "mining/core/markup_tag.h"
#include "text/gbk_char.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// The scan looks at pairs of bytes (a byte and the next) with which a marker starts or that
// it holds, sorted into buckets of one bit each; it asks only for the buckets that can still
// change a mark, and each pair it is shown is checked in full.
enum Bucket : std::uint8_t {
  kPairRelated = 1,        // 相关 (CF E0): "相关搜索", and inside "找到相关结果"
  kPairId = 2,             // d= or D=: an id attribute
  kPairOpen = 4,           // <! <s <S: a comment, script or style may open
  kPairCloseTag = 8,       // </: a script or style may close
  kPairCloseComment = 16,  // ->: a comment may close
  kPairBlockEnd = 32,      // e>: the end of "</table></div>"
};

struct PairPattern {
  std::string_view firsts;
  std::string_view seconds;
  std::uint8_t bucket;
};

constexpr PairPattern kPatterns[] = {
    {"\xCF", "\xE0", kPairRelated}, {"dD", "=", kPairId},          {"<", "!sS", kPairOpen},
    {"<", "/", kPairCloseTag},      {"-", ">", kPairCloseComment}, {"e", ">", kPairBlockEnd},
};

// The buckets of each byte as a pair's first and as its second byte, exactly (for the byte
// loop) and by nibbles (for the vector loops: the buckets of a byte are those of its low
// nibble and of its high nibble, which may let a few more pairs through).
struct PairTables {
  std::array<std::uint8_t, 256> first{};
  std::array<std::uint8_t, 256> second{};
  // Each nibble table four times over, one copy per 16-byte lane of a vector.
  alignas(64) std::uint8_t first_low[64]{};
  alignas(64) std::uint8_t first_high[64]{};
  alignas(64) std::uint8_t second_low[64]{};
  alignas(64) std::uint8_t second_high[64]{};
  // By the low seven bits of the byte (for a 128-byte lookup): a byte and the one 128 apart
  // share a place and their buckets.
  alignas(64) std::uint8_t first_seven[128]{};
  alignas(64) std::uint8_t second_seven[128]{};

  PairTables() {
    // Each byte of a pair goes into its position's tables, under the pattern's bucket.
    auto add = [](std::string_view bytes, std::uint8_t bucket, std::uint8_t* whole,
                  std::uint8_t* low, std::uint8_t* high, std::uint8_t* seven) {
      for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        whole[b] |= bucket;
        for (int lane = 0; lane < 64; lane += 16) {
          low[lane + (b & 15)] |= bucket;
          high[lane + (b >> 4)] |= bucket;
        }
        seven[b & 127] |= bucket;
      }
    };
    for (const PairPattern& p : kPatterns) {
      add(p.firsts, p.bucket, first.data(), first_low, first_high, first_seven);
      add(p.seconds, p.bucket, second.data(), second_low, second_high, second_seven);
    }
  }
};

const PairTables& tables() {
  static const PairTables t;
  return t;
}

bool has(std::string_view text, std::size_t pos, std::string_view what) {
  return pos <= text.size() && text.size() - pos >= what.size() &&
         std::memcmp(text.data() + pos, what.data(), what.size()) == 0;
}

bool blank_at(std::string_view text, std::size_t i) {
  return i < text.size() && is_ascii_blank(static_cast<unsigned char>(text[i]));
}

// Whether the text at [hit, hit + size) stands between tags, blanks aside, as a heading does:
// a mention in a sentence, a snippet or a JSON copy has text or quotes beside it.
bool stands_alone(std::string_view text, std::size_t hit, std::size_t size) {
  std::size_t before = hit;
  while (before > 0 && is_ascii_blank(static_cast<unsigned char>(text[before - 1]))) --before;
  if (before > 0 && text[before - 1] != '>') return false;
  std::size_t after = hit + size;
  while (after < text.size() && is_ascii_blank(static_cast<unsigned char>(text[after]))) ++after;
  return after == text.size() || text[after] == '<';
}

struct Markers {
  std::string related = gbk("相关搜索");
  std::string shared = gbk("相关");  // where both markers meet
  std::string found_head = gbk("找到");
  std::string result = gbk("结果");
  std::string about = gbk("约");
};

const Markers& markers() {
  static const Markers m;
  return m;
}

constexpr std::string_view kBlockEnd = "</table></div>";

// The marks, taking the pairs in page order. Comments, scripts and styles are followed as
// HiddenMarkup follows them, so that ids and the heading are judged as their own searches
// judge them.
class MarkScan {
 public:
  explicit MarkScan(std::string_view text) : t_(text) {}

  // The buckets still worth a look.
  std::uint8_t wanted() const {
    std::uint8_t a = 0;
    if (m_.found_about == npos || m_.related == npos || m_.heading == npos) a |= kPairRelated;
    const bool ids_left = m_.rs_new == npos || m_.relativewords == npos || m_.rs == npos;
    switch (mode_) {
      case Mode::visible:
        if (ids_left) a |= kPairId;
        if (ids_left || m_.heading == npos) a |= kPairOpen;
        break;
      case Mode::comment:
        a |= kPairCloseComment;
        break;
      case Mode::tag:
        a |= kPairCloseTag;
        break;
    }
    if (end_after_related_ == npos) a |= kPairBlockEnd;
    return a;
  }

  // The pair at i, let through for `bits` (some of which it may not match).
  void look(std::size_t i, std::uint8_t bits) {
    if (bits & kPairRelated) related_pair(i);
    if (bits & kPairId) id_pair(i);
    if (bits & kPairOpen) open_pair(i);
    if (bits & kPairCloseTag) close_tag_pair(i);
    if (bits & kPairCloseComment) close_comment_pair(i);
    if (bits & kPairBlockEnd) block_end_pair(i);
  }

  PageMarks finish() {
    m_.block_end = m_.related == npos ? end_from_eighth_ : end_after_related_;
    return m_;
  }

 private:
  enum class Mode { visible, comment, tag };

  void related_pair(std::size_t c) {
    const Markers& k = markers();
    if (!has(t_, c, k.shared)) return;
    if (c >= 4 && has(t_, c - 4, k.found_head) && has(t_, c + 4, k.result)) {
      if (m_.found == npos) m_.found = c - 4;
      if (m_.found_about == npos && has(t_, c + 8, k.about)) m_.found_about = c - 4;
    }
    if (!has(t_, c, k.related)) return;
    if (m_.related == npos) m_.related = c;
    if (m_.heading != npos) return;
    // Each step scans back no further than the previous hit, so stray hits cost one pass.
    floor_ = gbk_character_start(t_, floor_, c);
    // Visible here means in no comment, script or style: a closer holds no such byte.
    if (floor_ == c && mode_ == Mode::visible && stands_alone(t_, c, k.related.size()))
      m_.heading = c;
  }

  void id_pair(std::size_t i) {
    // A tag that opens in a comment, script or style, or holds an id after one opened in it,
    // is hidden: ids are judged only where the text is visible.
    if (mode_ != Mode::visible || i < 2 || !has(t_, i + 1, "=") || ascii_lower(t_[i]) != 'd' ||
        ascii_lower(t_[i - 1]) != 'i' || !blank_at(t_, i - 2))
      return;
    const std::size_t v = i + 2;
    const bool quoted = v < t_.size() && (t_[v] == '"' || t_[v] == '\'');
    const std::size_t hit = quoted ? v + 1 : v;
    struct Wanted {
      std::string_view id;
      std::size_t* mark;
    };
    for (const Wanted w : {Wanted{"rs_new", &m_.rs_new}, Wanted{"relativewords", &m_.relativewords},
                           Wanted{"rs", &m_.rs}}) {
      if (*w.mark != npos || !has(t_, hit, w.id)) continue;
      const std::size_t after = hit + w.id.size();
      if (quoted
              ? (after >= t_.size() || t_[after] != t_[v])
              : (after < t_.size() && !blank_at(t_, after) && t_[after] != '>' && t_[after] != '/'))
        continue;
      const std::size_t tag = tag_before(hit);
      // No tag of a closed comment, script or style can be nearest: a comment's closer ends
      // in '>', and a script's or style's starts "</".
      if (tag == npos || tag + 1 >= t_.size() || !is_ascii_letter(t_[tag + 1])) return;
      *w.mark = tag;
      return;
    }
  }

  // The nearest '<' before `hit`, or npos when a '>' stands nearer. Hits come in page order,
  // and a hit with neither between it and the last one shares its answer, so no byte is
  // looked at twice.
  std::size_t tag_before(std::size_t hit) {
    std::size_t tag = last_tag_;
    for (std::size_t k = hit; k > last_hit_;) {
      const char c = t_[--k];
      if (c == '>' || c == '<') {
        tag = c == '<' ? k : npos;
        break;
      }
    }
    last_hit_ = hit;
    last_tag_ = tag;
    return tag;
  }

  void open_pair(std::size_t i) {
    if (mode_ != Mode::visible || i < visible_from_ || t_[i] != '<') return;
    const Hidden* kind = hidden_opener_at(t_, i);
    if (kind == nullptr) return;
    mode_ = is_comment(*kind) ? Mode::comment : Mode::tag;
    kind_ = kind;
    close_from_ = i + kind->open.size();
  }

  void close_tag_pair(std::size_t i) {
    if (mode_ == Mode::tag && i >= close_from_ && holds_at(t_, i, kind_->close))
      close_region(i + kind_->close.size());
  }

  void close_comment_pair(std::size_t i) {
    // The pair is the "->" of "-->".
    if (mode_ == Mode::comment && i >= 1 && i - 1 >= close_from_ && has(t_, i - 1, "-->"))
      close_region(i + 2);
  }

  void close_region(std::size_t end) {
    visible_from_ = end;
    mode_ = Mode::visible;
  }

  void block_end_pair(std::size_t i) {
    if (i < 6 || !has(t_, i - 6, kBlockEnd)) return;
    const std::size_t start = i - 6;
    if (start >= 7 && end_from_eighth_ == npos) end_from_eighth_ = start;
    if (m_.related != npos && start >= m_.related + 8 && end_after_related_ == npos)
      end_after_related_ = start;
  }

  std::string_view t_;
  PageMarks m_;
  Mode mode_ = Mode::visible;
  const Hidden* kind_ = nullptr;
  std::size_t close_from_ = 0;
  std::size_t visible_from_ = 0;
  std::size_t floor_ = 0;  // a character start at or before every later "相关搜索"
  std::size_t last_hit_ = 0;
  std::size_t last_tag_ = npos;
  std::size_t end_from_eighth_ = npos;
  std::size_t end_after_related_ = npos;
};

// Each scan shows the scan the pairs from `from` on until the buckets it wants change, and
// returns where to go on, or npos at the text's end.
using ScanStep = std::size_t (*)(std::string_view, std::size_t, MarkScan&);

std::size_t scan_bytes(std::string_view text, std::size_t from, MarkScan& scan) {
  const PairTables& t = tables();
  const std::uint8_t wanted = scan.wanted();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = from; i + 1 < text.size(); ++i) {
    const std::uint8_t bits = t.first[p[i]] & t.second[p[i + 1]] & wanted;
    if (bits == 0) continue;
    scan.look(i, bits);
    if (scan.wanted() != wanted) return i + 1;
  }
  return npos;
}

#if defined(__x86_64__)

// 32 places at a time: each byte's buckets are looked up by its two nibbles (a byte shuffle
// per nibble), for the byte as a first and the next as a second of a pair.
__attribute__((target("avx2"))) std::size_t scan_avx2(std::string_view text, std::size_t from,
                                                      MarkScan& scan) {
  const PairTables& t = tables();
  const std::uint8_t wanted = scan.wanted();
#define VANTOREL_TABLE(nibbles) _mm256_load_si256(reinterpret_cast<const __m256i*>(nibbles))
  const __m256i first_low = VANTOREL_TABLE(t.first_low);
  const __m256i first_high =
      _mm256_and_si256(VANTOREL_TABLE(t.first_high), _mm256_set1_epi8(static_cast<char>(wanted)));
  const __m256i second_low = VANTOREL_TABLE(t.second_low);
  const __m256i second_high = VANTOREL_TABLE(t.second_high);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  std::size_t at = from;
  for (; at + 33 <= text.size(); at += 32) {
    const char* p = text.data() + at;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i as_first = _mm256_and_si256(
        _mm256_shuffle_epi8(first_low, _mm256_and_si256(a, nibble)),
        _mm256_shuffle_epi8(first_high, _mm256_and_si256(_mm256_srli_epi16(a, 4), nibble)));
    const __m256i as_second = _mm256_and_si256(
        _mm256_shuffle_epi8(second_low, _mm256_and_si256(b, nibble)),
        _mm256_shuffle_epi8(second_high, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble)));
    const __m256i bits = _mm256_and_si256(as_first, as_second);
    if (_mm256_testz_si256(bits, bits)) continue;
    alignas(32) std::uint8_t lanes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), bits);
    auto mask = ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bits, _mm256_setzero_si256())));
    for (; mask != 0; mask &= mask - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
      scan.look(at + i, lanes[i]);
      if (scan.wanted() != wanted) return at + i + 1;
    }
  }
  return scan_bytes(text, at, scan);
}
#undef VANTOREL_TABLE

// 64 places at a time, each byte's buckets looked up whole in a 128-byte table (by its low
// seven bits): two lookups and a test a block.
__attribute__((target("avx512bw,avx512vbmi"))) std::size_t scan_avx512(std::string_view text,
                                                                       std::size_t from,
                                                                       MarkScan& scan) {
  const PairTables& t = tables();
  const std::uint8_t wanted = scan.wanted();
  const __m512i only_wanted = _mm512_set1_epi8(static_cast<char>(wanted));
  const __m512i first_low = _mm512_and_si512(_mm512_load_si512(t.first_seven), only_wanted);
  const __m512i first_high = _mm512_and_si512(_mm512_load_si512(t.first_seven + 64), only_wanted);
  const __m512i second_low = _mm512_load_si512(t.second_seven);
  const __m512i second_high = _mm512_load_si512(t.second_seven + 64);
  std::size_t at = from;
  for (; at + 65 <= text.size(); at += 64) {
    const char* p = text.data() + at;
    const __m512i as_first = _mm512_permutex2var_epi8(first_low, _mm512_loadu_si512(p), first_high);
    const __m512i as_second =
        _mm512_permutex2var_epi8(second_low, _mm512_loadu_si512(p + 1), second_high);
    auto mask = static_cast<std::uint64_t>(_mm512_test_epi8_mask(as_first, as_second));
    if (mask == 0) continue;
    alignas(64) std::uint8_t lanes[64];
    _mm512_store_si512(lanes, _mm512_and_si512(as_first, as_second));
    for (; mask != 0; mask &= mask - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctzll(mask));
      scan.look(at + i, lanes[i]);
      if (scan.wanted() != wanted) return at + i + 1;
    }
  }
  return scan_bytes(text, at, scan);
}

#endif

// The ways this processor offers, fastest first.
std::vector<ScanStep> steps() {
  std::vector<ScanStep> ways;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
    ways.push_back(scan_avx512);
  if (__builtin_cpu_supports("avx2")) ways.push_back(scan_avx2);
#endif
  ways.push_back(scan_bytes);
  return ways;
}

PageMarks find_with(std::string_view page, ScanStep step) {
  MarkScan scan(page);
  for (std::size_t pos = 0; pos != npos && scan.wanted() != 0;) pos = step(page, pos, scan);
  return scan.finish();
}

}  // namespace

PageMarks find_page_marks(std::string_view page) {
  static const ScanStep step = steps().front();
  return find_with(page, step);
}

std::vector<PageMarks> find_page_marks_every_way(std::string_view page) {
  std::vector<PageMarks> marks;
  for (const ScanStep step : steps()) marks.push_back(find_with(page, step));
  return marks;
}

std::size_t gbk_character_start(std::string_view text, std::size_t floor, std::size_t pos) {
  std::size_t i = pos;
  while (i > floor && static_cast<unsigned char>(text[i - 1]) >= 0x40) --i;
  while (i < pos) {
    const std::size_t next = i + gbk_char_size(text, i, GbkStep::lead_and_trail);
    if (next > pos) break;
    i = next;
  }
  return i;
}

}  // namespace vantorel
