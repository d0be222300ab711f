/*
 * Builds the reply bodies by appending to one string, one element per profile field in a fixed
 * order. Nothing here converts encodings, so the fields must already hold GBK bytes to match the
 * declaration.
 */
#include "site/signin_reply.h"

#include <string_view>

#include "site/markup.h"

namespace vantorel::site {
namespace {

// Escapes only the value; the name goes in as it is and must be a valid element name.
void element(std::string& out, std::string_view name, const std::string& value) {
  out += '<';
  out += name;
  out += '>';
  out += escape_markup(value);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

std::string accepted_reply(const SigninProfile& p) {
  // No white space between the elements: every child node of the root is an entry.
  std::string out = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<user>";
  element(out, "uid", p.account_id);
  element(out, "username", p.name);
  element(out, "groupname", p.group);
  element(out, "regdate", p.registered);
  element(out, "lastlogin", p.last_signin);
  element(out, "threads", p.thread_count);
  element(out, "credits", p.points);
  element(out, "email", p.email);
  element(out, "softname", p.softname);
  element(out, "homepage", p.page_address);
  element(out, "status", p.status);
  // The line break follows the closing tag, so it adds no child to the root.
  out += "</user>\n";
  return out;
}

std::string rejected_reply() { return "<result>0</result>\n"; }

}  // namespace vantorel::site
