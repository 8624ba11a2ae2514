// The script tool: assembling a source, printing the file and assembling the print again gives
// the same bytes; a refused source is reported by the exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testkit/run_program.h"
#include "testkit/testdir.h"

namespace {

// Runs the quillon-script program on small sources written to the test directory, and judges it by
// its exit code and the files it leaves. Both streams are binary, so newline translation can
// neither hide nor invent a difference between two outputs.
std::string Path(const char* name) { return testkit::TestDir() + "/" + name; }

// A file that cannot be opened reads as an empty string, so two missing outputs would compare
// equal; the BSF1 check on the first one rules that out.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ScriptTool, AssemblesPrintsAndAssemblesAgainToTheSameBytes) {
  Write(Path("a.txt"), "start:\n Speaker \"名前\"\n \"こんにちは。\"\n WaitClick\n sys.AddMoney 5\n Return \"*\"\n");
  ASSERT_EQ(testkit::RunProgram("quillon-script", {"asm", Path("a.txt"), Path("a.scr")}), 0);
  ASSERT_EQ(testkit::RunProgram("quillon-script", {"dis", Path("a.scr"), Path("b.txt")}), 0);
  ASSERT_EQ(testkit::RunProgram("quillon-script", {"asm", Path("b.txt"), Path("b.scr")}), 0);
  const std::string first = Read(Path("a.scr"));
  EXPECT_EQ(first.compare(0, 4, "BSF1"), 0);
  EXPECT_EQ(Read(Path("b.scr")), first);
  EXPECT_NE(Read(Path("b.txt")).find("sys.AddMoney 5"), std::string::npos);
}

TEST(ScriptTool, RefusedSourcesAndBadArgumentsFail) {
  // The label a is defined twice, which the assembler refuses with 1; an unknown command gives 2
  // instead.
  Write(Path("bad.txt"), "a:\na:\n");
  EXPECT_EQ(testkit::RunProgram("quillon-script", {"asm", Path("bad.txt"), Path("bad.scr")}), 1);
  EXPECT_EQ(testkit::RunProgram("quillon-script", {"asm", Path("missing.txt"), Path("x.scr")}), 1);
  EXPECT_EQ(testkit::RunProgram("quillon-script", {"what", Path("bad.txt")}), 2);
}

}  // namespace
