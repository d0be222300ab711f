// Direct access to a running site's database from a test, to age records (a lock-out window
// or a posting interval passing) and to look at what is stored.
#pragma once

#include <cstdint>
#include <string>

namespace vantorel::site_test {

void exec_sql(const std::string& db_path, const std::string& sql);
// The first column of the first row, as an integer.
std::int64_t query_int(const std::string& db_path, const std::string& sql);
// The first column of the first row, as bytes.
std::string query_bytes(const std::string& db_path, const std::string& sql);

}  // namespace vantorel::site_test
