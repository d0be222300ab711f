// `vantorel-site add-user NAME EMAIL`: creates an account from the command line.
#pragma once

#include <cstdio>
#include <string>

namespace vantorel::site {

// The name is UTF-8 as typed and is stored as GBK; the password is one line of `in` (the
// prompt goes to stderr, without echo when `in` is a terminal). Returns the exit status.
int add_user(const std::string& db_path, const std::string& name_utf8, const std::string& email,
             std::FILE* in);

}  // namespace vantorel::site
