/*
 * Checks when the program reports that no window can be shown, from three environment variables
 * alone. Each case sets them through a guard object, asks for the message and compares; the guard
 * puts the old values back at the end of the loop's round, also when an assertion leaves the test
 * early.
 */
#include "program/display_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantorel {
namespace {

// Sets the display variables for one case and puts the old values back afterwards.
class DisplayEnvironment {
 public:
  // Null unsets a variable, which differs from setting it to "". The old values are copied into
  // strings before the first change, because a pointer from getenv may not outlive a setenv.
  DisplayEnvironment(const char* platform, const char* display, const char* wayland) {
    for (Saved& s : saved_) {
      if (const char* value = std::getenv(s.name)) s.value = value;
    }
    set("QT_QPA_PLATFORM", platform);
    set("DISPLAY", display);
    set("WAYLAND_DISPLAY", wayland);
  }
  ~DisplayEnvironment() {
    for (const Saved& s : saved_) set(s.name, s.value ? s.value->c_str() : nullptr);
  }
  // A copy would restore the variables a second time, possibly in the middle of another case.
  DisplayEnvironment(const DisplayEnvironment&) = delete;
  DisplayEnvironment& operator=(const DisplayEnvironment&) = delete;

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };

  static void set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

  Saved saved_[3] = {{"QT_QPA_PLATFORM", {}}, {"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}};
};

TEST(DisplayCheck, TellsWhenNoWindowCanBeShown) {
  struct stat st {};
  // The cases with :987 need a display number nobody serves; a socket of that name would turn
  // their expected result round.
  if (stat("/tmp/.X11-unix/X987", &st) == 0) GTEST_SKIP() << "an X server runs on :987";

  const struct {
    const char* platform;
    const char* display;
    const char* wayland;
    bool missing;
  } cases[] = {
      {"offscreen", nullptr, nullptr, false},  // needs no display at all
      {"minimal", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, true},
      {"", "", "", true},                // set but empty counts as unset
      {nullptr, ":987", nullptr, true},  // no such local X server
      {nullptr, ":987.0", nullptr, true},
      {"xcb", ":987", nullptr, true},
      {"xcb", nullptr, "wayland-0", true},  // X was asked for; Wayland does not help
      {nullptr, nullptr, "wayland-0", false},
      {"wayland", nullptr, "wayland-0", false},
      {nullptr, "otherhost:0", nullptr, false},  // remote displays are not probed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "QT_QPA_PLATFORM=" << (c.platform ? c.platform : "(unset)")
                                    << " DISPLAY=" << (c.display ? c.display : "(unset)")
                                    << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)"));
    const DisplayEnvironment env(c.platform, c.display, c.wayland);
    const std::optional<std::string> message = missing_display_message();
    if (!c.missing) {
      EXPECT_EQ(message, std::nullopt);
      continue;
    }
    // Stops here when there is no message, as the next lines dereference it.
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("vantorel-cli"), std::string::npos) << *message;
    EXPECT_EQ(message->find('\n'), std::string::npos) << "one line expected: " << *message;
  }
}

}  // namespace
}  // namespace vantorel
