#include "mining/core/suggestion_reader.h"
#include "mining/core/sources/suggestions_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using Keywords = std::vector<std::string>;

struct Case {
  const char* name;
  std::string answer;  // UTF-8; the su form's answers are converted to GBK before reading
  Keywords keywords;   // UTF-8
};

// What a form's reader finds in an answer, as UTF-8 for readable expectations.
Keywords read_as_utf8(SuggestionForm form, const std::string& answer) {
  Keywords out;
  for (const std::string& kw : suggestion_reader(form).read(answer)) out.push_back(gbk_to_utf8(kw));
  return out;
}

// An array holding an array, `depth` deep.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string sugrec(const std::string& g) { return R"({"q":"工具","p":false,"g":)" + g + "}"; }

TEST(SugrecReader, ReadsTheKeywordsOfTheJsonForm) {
  const Case cases[] = {
      {"several, in order",
       sugrec(R"([{"type":"sug","sa":"s_1","q":"工具箱"},{"type":"sug","sa":"s_2","q":"工具软件"},)"
              R"({"type":"sug","sa":"s_3","q":"seo工具"}])"),
       {"工具箱", "工具软件", "seo工具"}},
      {"none", sugrec("[]"), {}},
      {"no g", R"({"q":"工具","p":false})", {}},
      {"escapes",
       sugrec(R"([{"q":"a\"b\\c\/d"},{"q":"\u4e2d\u6587"},{"q":"\u0041\u00e9"}])"),
       {R"(a"b\c/d)", "中文", "Aé"}},
      {"a surrogate pair is one character, which GBK lacks",
       sugrec(R"([{"q":"x\ud83d\ude00y"},{"q":"x\uD83D\uDE00\uD83D\uDE00"}])"),
       {"x?y", "x??"}},
      {"a lone surrogate is one ?",
       sugrec(
           R"([{"q":"\ud83dz"},{"q":"\ude00"},{"q":"\ud83d\ud83d\ude00"},{"q":"\ud83d\u0041"}])"),
       {"?z", "?", "??", "?A"}},
      {"an escaped backslash before u is no escape of a surrogate",
       sugrec(R"([{"q":"\\ud83d"},{"q":"\\\ud83d\ude00"}])"),
       {R"(\ud83d)", R"(\?)"}},
      {"characters GBK lacks become ?", sugrec(R"([{"q":"한국"},{"q":"😀工具"}])"), {"??", "?工具"}},
      {"blanks trimmed, blank ones dropped",
       sugrec(R"([{"q":"  工具 "},{"q":"　工具　"},{"q":"\t工具 箱\n"},{"q":"   "},{"q":"　"},)"
              R"({"q":""},{"q":"kw"}])"),
       {"工具", "工具", "工具 箱", "kw"}},
      {"a control character inside drops the keyword",
       sugrec(R"([{"q":"a\nb"},{"q":"a\u0000b"},{"q":"a\u007fb"},{"q":"kw"}])"),
       {"kw"}},
      {"g no array", sugrec(R"({"q":"a"})"), {}},
      {"g a string", sugrec(R"("a")"), {}},
      {"entries of the wrong kind skipped",
       sugrec(
           R"([{"q":1},{"q":"b"},"c",{"q":null},{"q":["d"]},{"sa":"s_1"},[{"q":"e"}],{"q":"f"}])"),
       {"b", "f"}},
      {"a repeated key: the last one", R"({"g":[{"q":"a"}],"g":[{"q":"b","q":"c"}]})", {"c"}},
      {"nested 20 deep beside g", R"({"x":)" + nested(20) + R"(,"g":[{"q":"a"}]})", {"a"}},
      {"nested 40 deep beside g", R"({"x":)" + nested(40) + R"(,"g":[{"q":"a"}]})", {}},
      {"truncated", sugrec(R"([{"q":"a"},{"q":"b")").substr(0, 40), {}},
      {"truncated inside a string", R"({"g":[{"q":"a"},{"q":"工)", {}},
      {"cut after the array", R"({"g":[{"q":"a"}])", {}},
      {"a trailing comma", sugrec(R"([{"q":"a"},])"), {}},
      {"not JSON", "window.baidu.sug({s:[\"a\"]});", {}},
      {"empty", "", {}},
      {"the root no object", R"([{"g":[{"q":"a"}]}])", {}},
      {"text after the object", sugrec(R"([{"q":"a"}])") + "x", {}},
      {"ill-formed UTF-8 in a string", sugrec("[{\"q\":\"a\xff\"}]"), {}},
      {"a raw line break in a string", sugrec("[{\"q\":\"a\nb\"}]"), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_as_utf8(SuggestionForm::sugrec, c.answer), c.keywords) << c.name;
  }
}

std::string su(const std::string& literal) { return "window.baidu.sug(" + literal + ");"; }

TEST(SuReader, ReadsTheKeywordsOfTheScriptForm) {
  const Case cases[] = {
      {"several, in order",
       su(R"({q:"工具",p:false,s:["工具箱","工具软件","seo工具"]})"),
       {"工具箱", "工具软件", "seo工具"}},
      {"none", su(R"({q:"工具",p:false,s:[]})"), {}},
      {"no s", su(R"({q:"工具",p:false})"), {}},
      {"escapes",
       su(R"({s:["a\"b\\c\/d","\u4e2d\u6587",'单\'引号',"\x41\xe9","a\qb","line\
end"]})"),
       {R"(a"b\c/d)", "中文", "单'引号", "Aé", "aqb", "lineend"}},
      {"a surrogate pair is one character, which GBK lacks",
       su(R"({s:["x\ud83d\ude00y","x\uD83D\uDE00\uD83D\uDE00"]})"),
       {"x?y", "x??"}},
      {"a lone surrogate is one ?",
       su(R"({s:["\ud83dz","\ude00","\ud83d\ud83d\ude00","\ud83d\u0041"]})"),
       {"?z", "?", "??", "?A"}},
      {"a two-byte character whose second byte is a backslash",
       su(R"({s:["乗","乗工具"]})"),
       {"乗", "乗工具"}},
      {"characters GBK lacks become ?",
       su(R"({s:["\ud55c\uad6d","\u0e01工具"]})"),
       {"??", "?工具"}},
      {"blanks trimmed, blank ones dropped",
       su(R"({s:["  工具 ","　工具　","\t工具 箱\n","   ","\u3000","",'kw']})"),
       {"工具", "工具", "工具 箱", "kw"}},
      {"a control character inside drops the keyword", su(R"({s:["a\nb","a\0b","kw"]})"), {"kw"}},
      {"keys quoted or bare, values of every kind, trailing commas",
       su(R"({"q":'工具',p:false,$t_1:{a:[1,-2.5e+3,0.5,{b:null}],"c":true},'s':["a",1,null,)"
          R"(true,["b"],{c:"d"},"e",],})"),
       {"a", "e"}},
      {"blanks between tokens, no semicolon, any callee",
       " \r\n cb.x_1 ( {\n q : \"a\" ,\ts : [ \"b\" , 'c' ] } ) \n",
       {"b", "c"}},
      {"only the outer object's s", su(R"({t:{s:["a"]},s:["b"]})"), {"b"}},
      {"nested 20 deep beside s", su("{x:" + nested(20) + R"(,s:["a"]})"), {"a"}},
      {"nested 40 deep beside s", su("{x:" + nested(40) + R"(,s:["a"]})"), {}},
      {"s no array", su(R"({s:"a"})"), {}},
      {"s an object", su(R"({s:{a:"b"}})"), {}},
      {"s twice", su(R"({s:["a"],s:["b"]})"), {}},
      {"truncated", su(R"({q:"a",p:false,s:["b","c"]})").substr(0, 30), {}},
      {"no closing parenthesis", "window.baidu.sug({s:[\"b\"]}", {}},
      {"a string not closed", su(R"({s:["b]})"), {}},
      {"an escape cut short", su(R"({s:["b\u12"]})"), {}},
      {"a hexadecimal escape cut short", su(R"({s:["b\x4"]})"), {}},
      {"an octal escape", su(R"({s:["b\12"]})"), {}},
      {"a raw line break in a string", su("{s:[\"a\nb\"]}"), {}},
      {"a hole in the array", su(R"({s:["a",,"b"]})"), {}},
      {"no callee", R"(({s:["a"]}))", {}},
      {"a bare object", R"({s:["a"]})", {}},
      {"text after the call", su(R"({s:["a"]})") + "x", {}},
      {"a number of the wrong shape", su(R"({s:["a"],n:01})"), {}},
      {"a bare word", su(R"({s:["a"],n:undefined})"), {}},
      {"a key that is a number", su(R"({0:"x",s:["a"]})"), {}},
      {"JSON", sugrec(R"([{"q":"a"}])"), {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_as_utf8(SuggestionForm::su, utf8_to_gbk(c.answer)), c.keywords) << c.name;
  }
}

TEST(SuReader, KeepsTheScriptBytesAsTheyAre) {
  // Bytes that are no GBK character stay as they are, as on a page; a lead byte before the
  // closing quote stands alone.
  EXPECT_EQ(suggestion_reader(SuggestionForm::su).read("cb({s:[\"a\x80\xFF\",\"\xB9\"]})"),
            (Keywords{"a\x80\xFF", "\xB9"}));
}

// An answer of the form's shape padded with blanks to exactly `size` bytes.
std::string padded(SuggestionForm form, std::size_t size) {
  std::string answer = form == SuggestionForm::sugrec ? R"({"g":[{"q":"kw"}]})" : "cb({s:['kw']})";
  answer.insert(answer.size() - 1, size - answer.size(), ' ');
  return answer;
}

TEST(SuggestionReader, BoundsTheAnswerAndTheKeywords) {
  for (const SuggestionForm form : {SuggestionForm::sugrec, SuggestionForm::su}) {
    const SuggestionReader& reader = suggestion_reader(form);
    const std::string name(suggestion_form_name(form));
    EXPECT_EQ(reader.read(padded(form, kSuggestionAnswerLimit)), Keywords{"kw"}) << name;
    EXPECT_TRUE(reader.read(padded(form, kSuggestionAnswerLimit + 1)).empty()) << name;
    EXPECT_TRUE(reader.read(padded(form, 10 * 1024 * 1024)).empty()) << name;

    // Nesting a whole answer deep, never closed.
    for (const char open : {'[', '{'}) {
      const std::string deep = form == SuggestionForm::sugrec
                                   ? std::string(kSuggestionAnswerLimit, open)
                                   : "cb({s:" + std::string(kSuggestionAnswerLimit - 9, open);
      EXPECT_TRUE(reader.read(deep).empty()) << name << ' ' << open;
    }

    std::string many;
    for (int i = 0; i < 150; ++i) {
      if (!many.empty()) many += ',';
      many += form == SuggestionForm::sugrec ? R"({"q":"kw)" + std::to_string(i) + "\"}"
                                             : "\"kw" + std::to_string(i) + '"';
    }
    const Keywords kept =
        reader.read(form == SuggestionForm::sugrec ? sugrec("[{\"q\":\" \"}," + many + "]")
                                                   : su("{s:[\"  \"," + many + "]}"));
    ASSERT_EQ(kept.size(), kSuggestionLimit) << name;
    EXPECT_EQ(kept.front(), "kw0") << name;
    EXPECT_EQ(kept.back(), "kw99") << name;
  }
}

TEST(SuggestionReader, ChosenByTheFormsName) {
  EXPECT_EQ(suggestion_form_named("sugrec"), SuggestionForm::sugrec);
  EXPECT_EQ(suggestion_form_named("su"), SuggestionForm::su);
  EXPECT_EQ(suggestion_form_named("SU"), std::nullopt);
  EXPECT_EQ(suggestion_form_named(""), std::nullopt);
  const std::string script = su(R"({s:["a"]})");
  EXPECT_EQ(suggestion_reader(*suggestion_form_named("su")).read(script), Keywords{"a"});
  EXPECT_TRUE(suggestion_reader(*suggestion_form_named("sugrec")).read(script).empty());
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The script form is read in the charset its Content-Type names: GBK when it names none or
// names GBK, UTF-8 when it names that (as some answers are served).
TEST(SuggestionsSource, ReadsTheScriptFormInTheCharsetItsContentTypeNames) {
  SourceSetup setup;
  setup.baiduhost = "search.test";
  setup.suggesthost = "sug.test";
  setup.settings.suggest = true;
  const std::unique_ptr<KeywordSource> source = make_suggestions_source(setup);
  ASSERT_NE(source, nullptr);
  const std::string script = "window.baidu.sug({q:\"cat\",p:false,s:[\"cat中文翻译\",\"cat猫\"]});";
  const struct Case {
    const char* content_type;
    std::string body;
  } cases[] = {
      {"", gbk(script)},
      {"text/javascript; charset=GBK", gbk(script)},
      {"text/javascript;charset=gb2312", gbk(script)},
      {"text/javascript; charset=UTF-8", script},
      {"text/javascript; Charset=\"utf-8\"; x=y", script},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_type);
    const SourceReading reading = source->read(PageReply{true, c.body, {}, 0, c.content_type});
    ASSERT_FALSE(reading.blocked);
    EXPECT_EQ(reading.keywords, (Keywords{gbk("cat中文翻译"), gbk("cat猫")}));
  }
}

}  // namespace
}  // namespace vantorel
