// Test entry: every test case gets a fresh program folder and config home, so nothing a test
// writes reaches the build tree, $HOME or another test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "core/files.h"
#include "testkit/testdir.h"

namespace fs = std::filesystem;

namespace {

fs::path g_base;
fs::path g_current;
fs::path g_startCwd;
int g_counter = 0;

class IsolationListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    g_current = g_base / std::to_string(++g_counter);
    fs::create_directories(g_current / "game");
    fs::create_directories(g_current / "config");
    fs::create_directories(g_current / "home");
    setenv("QUILLON_GAME_DIR", (g_current / "game").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_current / "config").c_str(), 1);
    setenv("HOME", (g_current / "home").c_str(), 1);
    setenv("QUILLON_HOST", "headless", 1);
    if (chdir((g_current / "game").c_str()) != 0) std::abort();
    // The folders are found once per process; the next case has a folder of its own.
    ResetFileState();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (chdir(g_startCwd.c_str()) != 0) std::abort();
    if (info.result()->Passed() && !getenv("QUILLON_KEEP_TEST_DIRS")) {
      std::error_code ec;
      fs::remove_all(g_current, ec);
    }
  }
};

}  // namespace

namespace testkit {

std::string TestDir() { return g_current.string(); }
std::string GameDir() { return (g_current / "game").string(); }
std::string ConfigDir() { return (g_current / "config").string(); }
std::string GoldenPath(const std::string& name) { return std::string(QUILLON_SOURCE_DIR) + "/tests/golden/" + name; }

}  // namespace testkit

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // No test may need a display or a sound device; the SDL host's own test runs on these.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QUILLON_SOURCE_DIR", QUILLON_SOURCE_DIR, 0);
  g_startCwd = fs::current_path();
  std::string tmpl = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 2;
  g_base = tmpl;
  testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  if (rc == 0 && !getenv("QUILLON_KEEP_TEST_DIRS")) fs::remove_all(g_base, ec);
  return rc;
}
