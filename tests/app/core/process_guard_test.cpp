// The program's process made undumpable, as main does at its start. Checked in a child, so
// that the test process itself stays as it was.
#include "app/core/process_guard.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantorel {
namespace {

TEST(ProcessGuard, MakeUndumpableClearsTheDumpableFlag) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 1: dumpable before; 2: the call failed; 3: still dumpable after; 0: as wanted.
    if (prctl(PR_GET_DUMPABLE) != 1) _exit(1);
    if (!make_undumpable()) _exit(2);
    _exit(prctl(PR_GET_DUMPABLE) == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vantorel
