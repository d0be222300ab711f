/*
 * Parses a sign-in reply with libxml2 and copies what the tests compare into a plain struct, so
 * nothing of the parser's tree outlives the call. A body that does not parse is reported through
 * well_formed, not by an exception.
 */
#include "site/support/signin_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace vantorel::site_test {

SigninXml read_signin_xml(const std::string& body) {
  SigninXml xml;
  // Checked on the raw bytes, because the parser also accepts a document without a declaration.
  xml.has_declaration = body.rfind("<?xml ", 0) == 0;
  // NOBLANKS drops whitespace-only nodes, so indentation does not add to root_child_nodes.
  xmlDocPtr doc =
      xmlReadMemory(body.data(), static_cast<int>(body.size()), "reply.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return xml;
  xml.well_formed = true;
  const xmlNode* root = xmlDocGetRootElement(doc);
  xml.root = reinterpret_cast<const char*>(root->name);
  for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
    ++xml.root_child_nodes;
    std::string text;
    // An empty element still adds an empty entry, which keeps entries in step with
    // root_child_nodes.
    if (child->children != nullptr) {
      xmlChar* content = xmlNodeGetContent(child->children);
      text = reinterpret_cast<const char*>(content);
      xmlFree(content);
    }
    xml.entries.push_back(text);
  }
  xmlFreeDoc(doc);
  return xml;
}

}  // namespace vantorel::site_test
