#include "account/core/signin_reply.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>

#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr std::size_t kShownSourceBytes = 40;

struct ParseState {
  bool has_doctype = false;
  bool has_error = false;
  int code = 0;
  int line = 0;
  std::string message;
};

ParseState& state_of(void* ctx) {
  return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// A document type declaration ends the parse at once: no internal subset is read, so no
// entity is ever declared.
void on_internal_subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  state_of(ctx).has_doctype = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Keeps the first error: later ones follow from it.
void keep_first_error(ParseState& state, const xmlError* error) {
  if (state.has_error || !error || error->level < XML_ERR_ERROR) return;
  state.has_error = true;
  state.code = error->code;
  state.line = error->line;
  state.message = error->message ? error->message : "";
  while (!state.message.empty() && (state.message.back() == '\n' || state.message.back() == ' ')) {
    state.message.pop_back();
  }
}

void on_error(void* ctx, xmlErrorPtr error) { keep_first_error(state_of(ctx), error); }

// Errors that libxml2 raises without a parser context (the encoding converters') go to the
// thread's structured handler, whose default prints them on stderr.
void on_context_free_error(void* state, xmlErrorPtr error) {
  keep_first_error(*static_cast<ParseState*>(state), error);
}

// Routes this thread's context-free libxml2 errors into the parse state while it lives.
class LibraryErrorsTo {
 public:
  explicit LibraryErrorsTo(ParseState& state)
      : previous_(xmlStructuredError), previous_context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(&state, on_context_free_error);
  }
  ~LibraryErrorsTo() { xmlSetStructuredErrorFunc(previous_context_, previous_); }
  LibraryErrorsTo(const LibraryErrorsTo&) = delete;
  LibraryErrorsTo& operator=(const LibraryErrorsTo&) = delete;

 private:
  xmlStructuredErrorFunc previous_;
  void* previous_context_;
};

// The start of the given line of the body, as GBK, for the error text.
std::string source_line(std::string_view body, int line) {
  if (line < 1) return {};
  const std::vector<std::string_view> lines = split_lines(body);
  if (static_cast<std::size_t>(line) > lines.size()) return {};
  std::string_view text = lines[static_cast<std::size_t>(line) - 1];
  if (text.size() > kShownSourceBytes) text = text.substr(0, kShownSourceBytes);
  if (is_valid_utf8(text)) return utf8_to_gbk(text);
  std::string shown;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20) shown.push_back(c);
  }
  return shown;
}

[[noreturn]] void not_well_formed(const std::string& reason) { throw ReplyNotWellFormed(reason); }

bool is_xml_blank(const xmlChar* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  }
  return true;
}

// Text made of white space only is not kept as a node.
bool counts(const xmlNode* node) {
  return !(node->type == XML_TEXT_NODE && is_xml_blank(node->content));
}

const xmlNode* first_counted(const xmlNode* node) {
  while (node && !counts(node)) node = node->next;
  return node;
}

const xmlNode* next_counted(const xmlNode* node) { return first_counted(node->next); }

std::string text_of(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string utf8 = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return utf8_to_gbk(utf8);
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct CtxtFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

}  // namespace

ReplyEntryMissing::ReplyEntryMissing(std::size_t index)
    : std::runtime_error("List index out of bounds (" + std::to_string(index) + ")"),
      index_(index) {}

bool read_signin_reply(std::string_view body, std::vector<std::string>& userinfo) {
  if (body.empty()) return false;  // an empty document: no declaration
  if (body.size() > kMaxReplyBytes) {
    not_well_formed("The sign-in reply is larger than 1 MiB and is not read");
  }
  if (contains_bytes(body, "<!DOCTYPE")) {
    not_well_formed("The sign-in reply holds a document type declaration, which is not accepted");
  }

  xmlInitParser();
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  ParseState state;
  const LibraryErrorsTo library_errors(state);
  ctxt->_private = &state;
  ctxt->sax->internalSubset = on_internal_subset;
  ctxt->sax->serror = on_error;
  // Never XML_PARSE_NOENT, DTDLOAD, DTDVALID or HUGE: no entity expansion, no external DTD.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
      ctxt.get(), body.data(), static_cast<int>(body.size()), nullptr, nullptr, options));

  if (state.has_doctype) {
    not_well_formed("The sign-in reply holds a document type declaration, which is not accepted");
  }
  if (state.has_error && state.code == XML_ERR_VERSION_MISSING) return false;
  if (!doc || state.has_error) {
    std::string reason =
        state.message.empty() ? "The sign-in reply is not well-formed XML" : state.message;
    reason += " (line " + std::to_string(state.line) + ")";
    if (const std::string source = source_line(body, state.line); !source.empty()) {
      reason += ": " + source;
    }
    not_well_formed(reason);
  }
  // libxml2 marks a document without any declaration with standalone -1.
  if (doc->standalone == -1 || !doc->version || !*doc->version) return false;

  const xmlNode* root = xmlDocGetRootElement(doc.get());
  const xmlNode* child = root ? first_counted(root->children) : nullptr;
  for (std::size_t i = 0; i < kProfileEntries; ++i) {
    const xmlNode* first = child ? first_counted(child->children) : nullptr;
    if (!first) throw ReplyEntryMissing(i);
    userinfo.push_back(text_of(first));
    child = next_counted(child);
  }
  return true;
}

}  // namespace vantorel
