/*
 * Checks how the XML reply to a sign-in becomes a list of eleven GBK entries. The helpers build
 * matching pairs, a body from elements() and its expected result from values(), and read() runs
 * the reader on it. The outcomes differ in kind: true with all entries, false for a reply without
 * a usable declaration, ReplyEntryMissing when a child yields no entry, and ReplyNotWellFormed for
 * the rest. Since entries are appended as they are read, the tests also look at the vector after
 * an exception.
 */
#include "account/core/signin_reply.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr const char* kDeclUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A root with the given children, each written as it stands.
std::string document(const std::string& declaration, const std::vector<std::string>& children,
                     const std::string& between = "") {
  std::string out = declaration + "<user>";
  // `between` goes before each child and once more before the end tag, so eleven children come
  // with twelve stretches of blanks.
  for (const std::string& child : children) out += between + child;
  return out + between + "</user>";
}

// Numbers both tag and text: elements(2) gives <e0>v0</e0> and <e1>v1</e1>, which values(2)
// matches with v0 and v1.
std::vector<std::string> elements(int count, const std::string& prefix = "v") {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.push_back("<e" + std::to_string(i) + ">" + prefix + std::to_string(i) + "</e" +
                  std::to_string(i) + ">");
  }
  return out;
}

std::vector<std::string> values(int count, const std::string& prefix = "v") {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

struct Read {
  bool accepted = false;
  std::vector<std::string> entries;
};

// Exceptions pass through and take the partly filled entries with them, so tests that look at
// entries after an error call read_signin_reply directly.
Read read(const std::string& body) {
  Read r;
  r.accepted = read_signin_reply(body, r.entries);
  return r;
}

TEST(SigninReply, ElevenOrMoreChildrenGiveElevenEntriesInOrder) {
  // Eleven is the exact number needed; children after the eleventh change nothing.
  for (const int count : {11, 12, 20}) {
    SCOPED_TRACE(count);
    const Read r = read(document(kDeclUtf8, elements(count)));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.entries, values(11));
  }
}

TEST(SigninReply, EncodingsComeFromTheDeclarationOrTheByteOrderMark) {
  std::vector<std::string> utf8_children = elements(11);
  utf8_children[1] = "<name>张三</name>";
  utf8_children[7] = "<mail>张@例子.cn</mail>";
  std::vector<std::string> gbk_children = utf8_children;
  for (std::string& c : gbk_children) c = gbk(c);
  // The expected entries are GBK whatever the body's encoding, so one list serves all the cases.
  std::vector<std::string> expected = values(11);
  expected[1] = gbk("张三");
  expected[7] = gbk("张@例子.cn");

  struct Case {
    const char* name;
    std::string body;
  };
  const std::string utf8_body = document("<?xml version=\"1.0\"?>", utf8_children);
  std::string utf16;  // UTF-16LE with its byte-order mark, converted by hand for ASCII + BMP
  {
    const std::u16string wide =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><user><a>v0</a><n>张三</n><a>v2</a>"
        u"<a>v3</a><a>v4</a><a>v5</a><a>v6</a><m>张@例子.cn</m><a>v8</a><a>v9</a><a>v10</a></user>";
    utf16 = "\xFF\xFE";
    // Low byte first: 张 is U+5F20 and goes out as 20 5F.
    for (const char16_t c : wide) {
      utf16.push_back(static_cast<char>(c & 0xFF));
      utf16.push_back(static_cast<char>(c >> 8));
    }
  }
  const Case cases[] = {
      {"GBK declared", document("<?xml version=\"1.0\" encoding=\"GBK\"?>", gbk_children)},
      {"gb2312 declared", document("<?xml version=\"1.0\" encoding=\"gb2312\"?>", gbk_children)},
      {"UTF-8 declared", document(kDeclUtf8, utf8_children)},
      {"no encoding: UTF-8", utf8_body},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + utf8_body},
      {"UTF-16 byte-order mark", utf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(c.body);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.entries, expected);
  }
}

TEST(SigninReply, WhiteSpaceOnlyTextDoesNotCountButCommentsDo) {
  // Pretty-printed: the line breaks between the children are not children.
  EXPECT_EQ(read(document(kDeclUtf8, elements(11), "\r\n  \t")).entries, values(11));

  // A comment after the eleventh child is ignored like any twelfth child.
  std::vector<std::string> children = elements(11);
  children.push_back("<!-- after -->");
  EXPECT_TRUE(read(document(kDeclUtf8, children)).accepted);

  // A comment among the first eleven is a child of its own, and it holds no child node.
  children = elements(11);
  // The comment becomes child 3 and pushes v3 to place 4. As it has no child node to take text
  // from, reading stops there, although eleven elements are present.
  children.insert(children.begin() + 3, "<!-- note -->");
  std::vector<std::string> entries;
  try {
    read_signin_reply(document(kDeclUtf8, children), entries);
    ADD_FAILURE() << "no error";
  } catch (const ReplyEntryMissing& e) {
    EXPECT_EQ(e.index(), 3u);
    EXPECT_EQ(std::string(e.what()), "List index out of bounds (3)");
  }
  // The three entries before the comment stay in the vector, so after this exception a caller must
  // not take it for a full reply.
  EXPECT_EQ(entries, values(3));
}

TEST(SigninReply, AnEntryIsTheTextOfTheChildsFirstChildNode) {
  std::vector<std::string> children = elements(11);
  children[0] = "<e><!--remark-->value</e>";                   // a comment is the first child node
  children[2] = "<e><inner>deep <b>text</b></inner>tail</e>";  // an element: all its text
  children[4] = "<e><![CDATA[a<b>&c]]></e>";                   // a CDATA section
  children[5] = "<e>x &amp; y &#x5F20;</e>";           // predefined and character references
  children[6] = "<e attr=\"ignored\">  padded  </e>";  // text keeps its blanks
  // Only the first child node counts: "value" after the remark and "tail" after the inner element
  // are lost. A reference such as &#x5F20; is resolved first and then converted to GBK like other
  // text.
  const Read r = read(document(kDeclUtf8, children));
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.entries[0], "remark");
  EXPECT_EQ(r.entries[2], "deep text");
  EXPECT_EQ(r.entries[4], "a<b>&c");
  EXPECT_EQ(r.entries[5], "x & y " + gbk("张"));
  // Blanks around other text are kept, while an element holding nothing but blanks counts as
  // empty, as the next test shows.
  EXPECT_EQ(r.entries[6], "  padded  ");
}

TEST(SigninReply, AMissingEntryEndsTheReadingAfterTheEntriesBeforeIt) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t missing;
  };
  std::vector<std::string> empty_eighth = elements(11);
  empty_eighth[7] = "<e7/>";
  std::vector<std::string> blank_second = elements(11);
  blank_second[1] = "<e1> \r\n </e1>";
  // The index counts from zero and so equals the number of entries read before it: an empty eighth
  // child gives 7, and ten good children give 10. Loose text in the root is child 0 itself, but
  // has no child node to read.
  const Case cases[] = {
      {"eighth child empty", document(kDeclUtf8, empty_eighth), 7},
      {"second child only blanks", document(kDeclUtf8, blank_second), 1},
      {"ten children", document(kDeclUtf8, elements(10)), 10},
      {"empty root", document(kDeclUtf8, {}), 0},
      {"text child of the root", document(kDeclUtf8, {"loose text"}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> entries;
    try {
      read_signin_reply(c.body, entries);
      ADD_FAILURE() << "no error";
    } catch (const ReplyEntryMissing& e) {
      EXPECT_EQ(e.index(), c.missing);
    }
    EXPECT_EQ(entries.size(), c.missing);
  }
}

TEST(SigninReply, NoDeclarationOrNoVersionIsARejection) {
  const std::vector<std::string> children = elements(11);
  // A rejection is a return value, not an exception. An empty body belongs here, but one of three
  // blanks is an error in the next test. A byte-order mark does not make up for a missing
  // declaration.
  for (const std::string& body :
       {std::string(), document("", children), "\xEF\xBB\xBF" + document("", children),
        document("<?xml version=\"\"?>", children),
        document("<?xml encoding=\"UTF-8\"?>", children)}) {
    SCOPED_TRACE(body.substr(0, 30));
    std::vector<std::string> entries;
    EXPECT_FALSE(read_signin_reply(body, entries));
    EXPECT_TRUE(entries.empty());
  }
}

TEST(SigninReply, NotWellFormedRepliesAreErrorsWithReasonLineAndText) {
  const std::string html =
      "<html>\n<head><title>Login</title></head>\n<body>Welcome<br></body>\n</html>\n";
  std::vector<std::string> entries;
  try {
    read_signin_reply(html, entries);
    ADD_FAILURE() << "no error";
  } catch (const ReplyNotWellFormed& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("mismatch"), std::string::npos) << text;
    EXPECT_NE(text.find("(line 3)"), std::string::npos) << text;
    EXPECT_NE(text.find("<body>Welcome<br>"), std::string::npos) << text;
  }
  // In order: blanks alone, a declaration without a root, an element left open, an entity nobody
  // declared, and a prefix without a namespace.
  for (const std::string& body :
       {std::string("   "), std::string(kDeclUtf8), std::string(kDeclUtf8) + "<a><b></a>",
        std::string(kDeclUtf8) + "<a>&undefined;</a>", std::string(kDeclUtf8) + "<p:a/>"}) {
    SCOPED_TRACE(body);
    EXPECT_THROW(read_signin_reply(body, entries), ReplyNotWellFormed);
  }
}

// Everything written to the process's stderr while it lives.
class StderrCapture {
 public:
  // The real stderr is duplicated before dup2 replaces it, or there would be no way back. The
  // flush sends text buffered earlier to where it belongs.
  StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture as well as reading it; later output goes to the real stderr. The rewind is
  // needed because the redirected descriptor shares its file position with file_, which stands at
  // the end of what was written.
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  // Runs once, however often it is called: text() and the destructor both come here, and -1 marks
  // the work as done. The flush must come before dup2, or buffered text would miss the file.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

TEST(SigninReply, InvalidBytesAreAnErrorOfTheReplyAndNothingReachesStderr) {
  const std::vector<std::string> children = elements(11);
  struct Case {
    const char* name;
    std::string body;
  };
  // 0x20 cannot be the second byte of a GBK pair, nor 0x28 the second byte of a UTF-8 sequence.
  // The last body takes 9 of the 10 bytes written, so its final UTF-16 unit is cut in half.
  const Case cases[] = {
      {"GBK declared, lone lead byte",
       document("<?xml version=\"1.0\" encoding=\"GBK\"?>", children) + "<x>\x81</x>"},
      {"GBK declared, bad trail byte in an entry",
       document("<?xml version=\"1.0\" encoding=\"GBK\"?>", {"<a>\x81\x20\xFF</a>"})},
      {"UTF-8 declared, invalid sequence", document(kDeclUtf8, {"<a>\xC3\x28\xFF</a>"})},
      {"UTF-16 declared, odd length", std::string("\xFF\xFE<\0a\0>\0\x00\xD8", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> entries;
    // A new capture for each case, started just before the call, so output is charged to the right
    // one.
    StderrCapture capture;
    EXPECT_THROW(read_signin_reply(c.body, entries), ReplyNotWellFormed);
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(SigninReply, DocumentTypesAndEntitiesAreNeverRead) {
  const std::string tail = "<user><a>&x;</a></user>";
  const std::string xxe =
      std::string(kDeclUtf8) + "<!DOCTYPE user [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + tail;
  const std::string external_dtd =
      std::string(kDeclUtf8) + "<!DOCTYPE user SYSTEM \"http://127.0.0.1:1/user.dtd\">" + tail;
  std::string laughs = std::string(kDeclUtf8) + "<!DOCTYPE user [<!ENTITY l0 \"ha\">";
  // Each level names the one below ten times, so l9 would stand for 10^9 copies of "ha", about 2
  // GB, from a body of well under a kilobyte.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><user><a>&l9;</a></user>";
  // The same declaration in UTF-16, where the bytes of "<!DOCTYPE" are spread out.
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE user "
                                  "[<!ENTITY x \"y\">]><user><a>&x;</a></user>")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  for (const std::string& body : {xxe, external_dtd, laughs, utf16}) {
    SCOPED_TRACE(body.substr(0, 60));
    std::vector<std::string> entries;
    try {
      read_signin_reply(body, entries);
      ADD_FAILURE() << "no error";
    } catch (const ReplyNotWellFormed& e) {
      // An unknown &x; would raise the same exception type. The wording shows that the declaration
      // itself was refused before any entity mattered.
      EXPECT_NE(std::string(e.what()).find("document type"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(entries.empty());
  }
}

TEST(SigninReply, RepliesOverOneMebibyteAreRefused) {
  const std::string valid = document(kDeclUtf8, elements(11));
  // `size` must be at least the valid document plus the 7 characters of the comment marks; below
  // that the unsigned subtraction wraps round to a huge count.
  auto padded = [&](std::size_t size) {
    // A comment after the root is allowed; it fills the body to the wanted size.
    const std::string open = "<!--";
    const std::string close = "-->";
    return valid + open + std::string(size - valid.size() - open.size() - close.size(), 'p') +
           close;
  };
  // The limit itself is still allowed. One byte more is refused although the document is just as
  // well-formed, and no entry is read from it.
  EXPECT_TRUE(read(padded(kMaxReplyBytes)).accepted);
  std::vector<std::string> entries;
  EXPECT_THROW(read_signin_reply(padded(kMaxReplyBytes + 1), entries), ReplyNotWellFormed);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace vantorel
