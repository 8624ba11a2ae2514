// The quillon executable, run as a player would: its log starts with the system report and
// ends with the version line, replacing the log of an earlier run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/archive.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"

namespace {

namespace fs = std::filesystem;

TEST(Quillon, WritesTheReportAndTheVersionLineAndExitsZero) {
  fs::path exe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quillon";
  ASSERT_TRUE(fs::exists(exe)) << exe;
  std::string log = testkit::GameDir() + "/qlon.log";
  ASSERT_TRUE(testkit::WriteArchiveFile(log, "an earlier run\r\n"));

  EXPECT_EQ(testkit::RunProgram("quillon"), 0);

  std::ifstream f(log, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text.rfind("\r\n[Information]\r\n", 0), 0u) << text;
  const std::string version = "Version: qlon 1.51\r\n";
  ASSERT_GE(text.size(), version.size());
  EXPECT_EQ(text.substr(text.size() - version.size()), version);
  EXPECT_EQ(text.find("an earlier run"), std::string::npos);
  EXPECT_NE(text.find("\r\nDrive List:\r\n"), std::string::npos);
}

}  // namespace
