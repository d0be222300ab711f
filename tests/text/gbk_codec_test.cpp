#include "text/gbk_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "support/iconv_reference.h"

namespace vantorel {
namespace {

using testing::gbk_by_iconv;
using testing::utf8_by_iconv;

TEST(Utf8Validity, AcceptsWellFormedAndRejectsTheRest) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii text, long enough to pass the eight-byte fast path", true},
      {"工具 and 相关搜索", true},
      {"\xF0\x9F\x98\x80", true},   // four-byte sequence
      {"\xB9\xA4\xBE\xDF", false},  // GBK 工具
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong three-byte
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE5\xB7", false},          // truncated at the end
      {"abcdefgh\x80", false},      // stray continuation after the fast path
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8ToGbk, ConvertsAndMarksWhatGbkLacks) {
  EXPECT_EQ(utf8_to_gbk("工具"), "\xB9\xA4\xBE\xDF");
  EXPECT_EQ(utf8_to_gbk("€"), "\x80");
  EXPECT_EQ(utf8_to_gbk("Ａａ"), "\xA3\xC1\xA3\xE1");
  EXPECT_EQ(utf8_to_gbk("a😀b工😀"), "a?b\xB9\xA4?");
  EXPECT_EQ(utf8_to_gbk("😀😀"), "??");
  EXPECT_EQ(utf8_to_gbk(""), "");
  const std::string ascii(1000, 'x');
  EXPECT_EQ(utf8_to_gbk(ascii), ascii);
}

TEST(Utf8ToGbk, TableOfCases) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"two-byte GBK characters", "工具箱", "\xB9\xA4\xBE\xDF\xCF\xE4"},
      {"euro sign is the single byte 0x80", "a€b",
       "a\x80"
       "b"},
      {"U+0080 is not in GBK", "\xC2\x80", "?"},
      {"two-byte UTF-8 that GBK has", "\xC2\xA4\xC2\xA7", "\xA1\xE8\xA1\xEC"},  // ¤ §
      {"emoji between characters", "工😀具", "\xB9\xA4?\xBE\xDF"},
      {"CJK extension B is beyond GBK", "\xF0\xA0\x80\x80", "?"},
      {"tag characters are dropped",
       "a\xF3\xA0\x80\x81\xF3\xA0\x81\xBF"
       "b",
       "ab"},
      {"character of the plane that GBK lacks", "\xE2\x98\x83", "?"},  // ☃
      {"stray continuation bytes",
       "a\x80\xBF"
       "b",
       "a??b"},
      {"lead byte cut by ASCII", "\xE5\xB7x", "??x"},
      {"lead byte cut at the end", "x\xE5\xB7", "x??"},
      {"overlong two-byte", "\xC1\x81", "??"},
      {"overlong three-byte", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"five-byte form", "\xF8\x88\x80\x80\x80", "?????"},
      {"byte FF", "\xFF", "?"},
      {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"full-width letters", "Ａａ", "\xA3\xC1\xA3\xE1"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk) << c.name;
}

std::string utf8_of(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | c >> 6));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | c >> 12));
    s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | c >> 18));
    s.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

std::string hex(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
    out += ' ';
  }
  return out;
}

TEST(Utf8ToGbk, EveryCharacterAsIconvConvertsIt) {
  // Every code point between ASCII and a GBK character, as iconv has it (beyond the Basic
  // Multilingual Plane iconv's GBK has no character; it drops the tag characters).
  for (std::uint32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = "a" + utf8_of(c) + "工";
    ASSERT_EQ(utf8_to_gbk(text), gbk_by_iconv(text)) << std::hex << c;
  }
}

TEST(Utf8ToGbk, RandomTextAsIconvConvertsIt) {
  // Text mixed from ASCII, characters GBK has and lacks (two, three and four UTF-8 bytes) and
  // ill-formed bytes: stray continuations, cut sequences, overlongs, surrogates, bytes F5-FF.
  std::mt19937 random(20240613);
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::uint32_t pieces = pick(0, 40);
    for (std::uint32_t k = 0; k < pieces; ++k) {
      switch (pick(0, 9)) {
        case 0:
          text.push_back(static_cast<char>(pick(0, 0x7F)));
          break;
        case 1:
          text += utf8_of(pick(0x80, 0x7FF));
          break;
        case 2:
        case 3:
          text += utf8_of(pick(0x4E00, 0x9FA5));
          break;
        case 4: {
          std::uint32_t c = pick(0x800, 0xFFFF);
          if (c >= 0xD800 && c <= 0xDFFF) c = 0x20AC;
          text += utf8_of(c);
          break;
        }
        case 5:
          text += utf8_of(pick(0x10000, 0x10FFFF));
          break;
        case 6:
          text.push_back(static_cast<char>(pick(0x80, 0xFF)));  // any high byte alone
          break;
        case 7: {
          const std::string ch = utf8_of(pick(0x800, 0x10FFFF));
          text += ch.substr(0, pick(1, static_cast<std::uint32_t>(ch.size()) - 1));  // cut
          break;
        }
        case 8: {
          const char* odd[] = {
              "\xC0\x80",     "\xC1\xBF",         "\xE0\x9F\xBF",     "\xED\xA0\x80",
              "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
              "\xFE",         "\xEF\xBB\xBF"};
          text += odd[pick(0, 9)];
          break;
        }
        default:
          text += "abcdefghij";  // long enough for the eight-byte ASCII path
          break;
      }
    }
    ASSERT_EQ(utf8_to_gbk(text), gbk_by_iconv(text)) << "round " << round << ": " << hex(text);
  }
}

TEST(Utf8ToGbk, EveryStepAtEveryOffsetAsIconvConvertsIt) {
  // Each kind of character after an ASCII run of every length up to three 64-byte steps, so
  // that it falls at each place of the wide, the narrow and the eight-byte copies, then more
  // ASCII, or nothing (the text cut right after it).
  const std::string tails[] = {
      "工",                // hanzi, the common three-byte case
      "\xE2\x82\xAC",      // € from three bytes to the single byte 80
      "\xEF\xBC\xA1",      // Ａ, a lead of EF
      "\xEF\xBF\xBF",      // U+FFFF, which GBK lacks
      "\xE0\xA4\x85",      // a lead of E0, checked for overlong forms
      "\xED\x9F\xBF",      // a lead of ED below the surrogates
      "\xED\xA0\x80",      // a surrogate
      "\xE5\xB7",          // a hanzi cut short
      "\xC2\xA7",          // two bytes
      "😀",                 // four bytes
      "\xF3\xA0\x80\x81",  // a tag character
      "\x80",              // a stray continuation
  };
  for (const std::string& tail : tails) {
    for (std::size_t run = 0; run <= 193; ++run) {
      for (const std::string& after : {std::string(), std::string(70, 'z')}) {
        const std::string text = std::string(run, 'a') + tail + after;
        const std::string expected = gbk_by_iconv(text);
        ASSERT_EQ(utf8_to_gbk(text), expected) << hex(tail) << " after " << run;
        std::string out = "left over";
        ASSERT_EQ(valid_utf8_to_gbk(text, out), is_valid_utf8(text)) << hex(tail);
        if (is_valid_utf8(text)) {
          ASSERT_EQ(out, expected) << hex(tail) << " after " << run;
        }
      }
    }
  }
}

TEST(GbkToUtf8, EveryByteAndPairAsIconvConvertsIt) {
  // Each byte alone, each of the 65,536 pairs of bytes alone and between letters (so that a
  // pair that is no character shows what becomes of each of its bytes).
  for (std::uint32_t b = 0; b < 0x100; ++b) {
    const std::string text(1, static_cast<char>(b));
    ASSERT_EQ(gbk_to_utf8(text), utf8_by_iconv(text)) << std::hex << b;
  }
  for (std::uint32_t p = 0; p < 0x10000; ++p) {
    const std::string pair{static_cast<char>(p >> 8), static_cast<char>(p & 0xFF)};
    ASSERT_EQ(gbk_to_utf8(pair), utf8_by_iconv(pair)) << std::hex << p;
    const std::string framed = "a" + pair + "b";
    ASSERT_EQ(gbk_to_utf8(framed), utf8_by_iconv(framed)) << std::hex << p;
  }
}

TEST(GbkToUtf8, RandomBytesAsIconvConvertsThem) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      // Mostly high bytes, so that leads meet every kind of byte after them.
      const std::uint32_t r = random();
      text.push_back(static_cast<char>(r % 4 == 0 ? r >> 8 & 0x7F : 0x80 | (r >> 8 & 0x7F)));
    }
    ASSERT_EQ(gbk_to_utf8(text), utf8_by_iconv(text)) << "round " << round << ": " << hex(text);
  }
}

TEST(GbkToUtf8, RoundTripsAndReplacesBrokenBytes) {
  for (const char* text : {"工具箱 SEO", "丄乤", "找到相关结果约100,000,000个", ""}) {
    EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(text)), text);
  }
  // Trail bytes that are ASCII letters belong to their character.
  EXPECT_EQ(gbk_to_utf8("\x81\x41\x81\x61"), "丄乤");
  EXPECT_EQ(gbk_to_utf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(gbk_to_utf8("ab\xB9"), "ab\xEF\xBF\xBD");  // lead byte cut off at the end
}

}  // namespace
}  // namespace vantorel
