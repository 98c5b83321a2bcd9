/*
 * Checks that a display is recognised from either environment variable, with an empty value
 * counting as unset, and that the interface path does not follow the working directory. The tests
 * change the environment and directory of the whole process.
 */
#include "window_environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct DisplayCase {
  const char* name;
  const char* display;  // null: unset
  const char* wayland_display;
  bool expected;
};

const DisplayCase kDisplayCases[] = {
    {"neither set", nullptr, nullptr, false},
    {"both empty", "", "", false},
    {"X display", ":0", nullptr, true},
    {"Wayland display", nullptr, "wayland-0", true},
    {"empty X display, Wayland display", "", "wayland-1", true},
    {"both", ":1", "wayland-0", true},
};

// Unset and empty are separate cases in the table, and setenv can only produce the second.
void SetOrUnset(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

TEST(WindowEnvironment, ADisplayIsNamedByDisplayOrWaylandDisplay) {
  for (const DisplayCase& c : kDisplayCases) {
    SetOrUnset("DISPLAY", c.display);
    SetOrUnset("WAYLAND_DISPLAY", c.wayland_display);
    EXPECT_EQ(HasDisplayEnvironment(), c.expected) << c.name;
  }
}

TEST(WindowEnvironment, TheInterfaceFileIsBesideTheProgramWhateverTheWorkingDirectory) {
  // Taken before the chdir, so that a path built from the working directory would differ from the
  // second one.
  std::string before = InterfaceFilePath();
  ASSERT_EQ(chdir("/"), 0);
  std::string after = InterfaceFilePath();
  EXPECT_EQ(before, after);
  EXPECT_EQ(after, std::string(TEST_PROGRAM_DIR) + "/MainMenu");
}

}  // namespace
