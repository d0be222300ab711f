// Reading the sign-in reply in the tests with libxml2, independently of the site's code.
#pragma once

#include <string>
#include <vector>

namespace vantorel::site_test {

struct SigninXml {
  bool well_formed = false;
  bool has_declaration = false;  // the body begins with "<?xml "
  std::string root;
  int root_child_nodes = 0;          // every kind of node
  std::vector<std::string> entries;  // text of each root child's first child, UTF-8
};

SigninXml read_signin_xml(const std::string& body);

}  // namespace vantorel::site_test
