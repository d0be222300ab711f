// What the site keeps on disk for browsers: nothing for a visitor who has not signed in, and a
// database (with its -wal and -shm files) that only its owner can read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

std::uintmax_t size_or_zero(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

TEST(SiteSessionStorage, AnonymousPageViewsStoreNothing) {
  SiteProcess site;
  const char* pages[] = {"/register.php", "/logging.php", "/"};
  for (int i = 0; i < 10000; ++i) {
    const HttpReply reply = send_raw(site.port(), get_request(site.host(), pages[i % 3]));
    ASSERT_EQ(reply.status, 200) << pages[i % 3];
  }
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM sessions"), 0);
  const std::uintmax_t bytes = size_or_zero(site.db_path()) +
                               size_or_zero(site.db_path() + "-wal") +
                               size_or_zero(site.db_path() + "-shm");
  EXPECT_LT(bytes, 1024u * 1024u);
}

TEST(SiteSessionStorage, DatabaseFilesAreTheOwnersOnly) {
  struct Case {
    const char* name;
    bool existing_0644;  // a database left by an older site, readable by all
  };
  const Case cases[] = {{"new database", false}, {"older database", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string db = dir / "site.db";
    if (c.existing_0644) {
      { SiteProcess first(db); }
      ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    }
    SiteProcess site(db);
    site.add_user("alice", "a@example.cn", "secret1");
    // A write while the site runs, so that the -wal and -shm files exist.
    ASSERT_EQ(send_raw(site.port(), signin_request(site.host(), "alice", "secret1")).status, 200);
    for (const std::string& path : {db, db + "-wal", db + "-shm"}) {
      SCOPED_TRACE(path);
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
}

}  // namespace
}  // namespace vantorel::site_test
