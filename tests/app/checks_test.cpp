// What the program says before it starts, and whether it goes on: missing folders, folders that
// cannot be written, and a second copy.
#include <fstream>

#include "app_fixture.h"
#include "platform/sys/registry.h"

namespace {

// A file where the settings' folder would have to be, so that not even root can make it; /proc
// is a folder nobody can write in.
std::string UnderAFile() {
  // Each call rewrites the same one-byte file, so the test that calls this twice gets the same
  // path both times and can search the message for it.
  const std::string file = testkit::TestDir() + "/plain-file";
  std::ofstream(file) << "x";
  return file + "/config";
}

// A null variable leaves the environment alone; value is then not called and may be null too.
struct FolderCase {
  const char* name;
  const char* variable;  // set to value()
  // A function, not a string, because the case list is built before the tests run; the path is
  // made only once a test needs it.
  std::string (*value)();
  int exitCode;
  const char* said;  // on standard error ("" for nothing)
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class StartChecks : public AppTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(StartChecks, SayWhatIsWrongOnceAndEndOnlyWhereTheRunCannotGoOn) {
  const FolderCase& c = GetParam();
  const char* before = c.variable ? std::getenv(c.variable) : nullptr;
  // Copied before setenv, which may invalidate the pointer getenv gave; afterwards the pointer
  // serves only to tell unset from set.
  const std::string kept = before ? before : "";
  if (c.variable) setenv(c.variable, c.value().c_str(), 1);
  testing::internal::CaptureStderr();
  const int code = Main_CheckFolders();
  const std::string said = testing::internal::GetCapturedStderr();
  // A variable that was absent is removed again, not left behind as an empty one.
  if (c.variable && before) setenv(c.variable, kept.c_str(), 1);
  else if (c.variable) unsetenv(c.variable);
  EXPECT_EQ(code, c.exitCode);
  if (*c.said) {
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // The first and last places found are the same only if the text occurs exactly once.
    EXPECT_EQ(said.find(c.said), said.rfind(c.said)) << "said once: " << said;
  } else {
    EXPECT_EQ(said, "");
  }
}

// The closing lambda makes the case name the test's suffix, so the names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartChecks,
    testing::Values(
        FolderCase{"AllWell", nullptr, nullptr, 0, ""},
        FolderCase{"MissingGameFolder", "QUILLON_GAME_DIR", [] { return std::string("/nonexistent/game"); }, 1,
                   "The game folder /nonexistent/game (QUILLON_GAME_DIR) does not exist."},
        FolderCase{"MissingDataFolder", "QUILLON_DATA_DIR", [] { return std::string("/nonexistent/data"); }, 1,
                   "The data folder /nonexistent/data (QUILLON_DATA_DIR) does not exist."},
        FolderCase{"ReadOnlyGameFolder", "QUILLON_GAME_DIR", [] { return std::string("/proc"); }, 0,
                   "The log cannot be written: the game folder /proc is not writable."},
        FolderCase{"SettingsCannotBeSaved", "XDG_CONFIG_HOME", UnderAFile, 0, "the settings cannot be saved in"}),
    [](const testing::TestParamInfo<FolderCase>& i) { return std::string(i.param.name); });

TEST_F(AppTest, SettingsThatCannotBeSavedAreSaidOnceAtStartAndNotAgainOnWrites) {
  setenv("XDG_CONFIG_HOME", UnderAFile().c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Main_CheckFolders(), 0);
  // Both writes fall inside the same capture as the check, so a second complaint from either would
  // make the first and last match differ.
  RegWriteDword("Main", "SafetyQuit", 1);
  RegWriteDword("Main", "FullScreen", 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the settings cannot be saved in " + UnderAFile()), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot be saved"), said.rfind("cannot be saved")) << said;
}

TEST_F(AppTest, ASecondCopySaysItIsAlreadyRunningAndEndsWithZero) {
  // This window plays the running copy that the start below comes upon.
  ASSERT_NE(Main_CreateWindow(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Quillon is already running."), std::string::npos);
}

}  // namespace
