// The log: truncating at the first line of a run, appending after it with CR LF, cutting long
// lines, concurrent writers; HRESULT texts; byte sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/hresult.h"
#include "testkit/archive.h"
#include "testkit/testdir.h"

namespace {

// Writes through WriteLog and compares the log file byte for byte, then checks the HRESULT and
// byte-size texts against tables. The log's state outlives a call: whether it is enabled and
// whether the next line starts a new run. The Log fixture sets both before each test, and
// RestartLog inside a test stands for the program starting again.
std::string LogPath() { return testkit::GameDir() + "/qlon.log"; }

std::string LogText() {
  std::ifstream f(LogPath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class Log : public testing::Test {
 protected:
  void SetUp() override {
    ResetFileState();
    RestartLog();
    // The switch is global, so a test that stopped while logging was off would otherwise silence
    // the ones after it.
    SetLogEnabled(1);
  }
};

TEST_F(Log, FirstLineOfARunTruncatesThenLinesAppend) {
  // Old content is planted so that the truncation can be seen; on a missing file, appending would
  // give the same result.
  ASSERT_TRUE(testkit::WriteArchiveFile(LogPath(), "previous run\r\n"));
  WriteLog("\r\n[Information]");
  WriteLog("Version: %s %d.%02d", "qlon", 1, 51);
  EXPECT_EQ(LogText(), "\r\n[Information]\r\nVersion: qlon 1.51\r\n");

  RestartLog();  // the next run
  WriteLog("second run %u", 7u);
  EXPECT_EQ(LogText(), "second run 7\r\n");

  // A line written while logging is off is dropped, not held back, and switching on again goes on
  // appending to the same run.
  SetLogEnabled(0);
  WriteLog("dropped");
  SetLogEnabled(1);
  WriteLog("%s", "kept");
  EXPECT_EQ(LogText(), "second run 7\r\nkept\r\n");
}

TEST_F(Log, LongLinesAreCutToTheLineBuffer) {
  std::string longName(1000, 'n');
  WriteLog("%s", longName.c_str());
  // The buffer has to hold the text, CR LF and the terminator, so LOG_LINE_MAX - 3 characters of
  // text remain and the line end survives the cut.
  EXPECT_EQ(LogText(), std::string(LOG_LINE_MAX - 3, 'n') + "\r\n");

  // A double-byte character that would straddle the cut is left out whole.
  RestartLog();
  // The letters leave room for exactly one more byte. The lead byte 0x82 would fit but its trail
  // byte would not, so the line ends after the letters.
  std::string text(LOG_LINE_MAX - 4, 'a');
  text += "\x82\xA0\x82\xA0";
  WriteLog("%s", text.c_str());
  EXPECT_EQ(LogText(), std::string(LOG_LINE_MAX - 4, 'a') + "\r\n");
}

TEST_F(Log, ConcurrentWritersKeepEveryLineWhole) {
  // The first line truncates the file, so it is written before the threads start and their lines
  // can only append.
  WriteLog("start");
  const int kLines = 300;
  auto writer = [](char tag) {
    for (int i = 0; i < kLines; ++i) WriteLog("%c%c%c%c %04d", tag, tag, tag, tag, i);
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  std::istringstream in(LogText());
  std::string line;
  int counts[2] = {0, 0};
  std::getline(in, line);
  EXPECT_EQ(line, "start\r");
  while (std::getline(in, line)) {
    // Four tags, a space, four digits and the CR make 10 characters once getline has taken the LF.
    // A torn or merged line would have another length.
    ASSERT_EQ(line.size(), 10u) << line;
    ASSERT_EQ(line.back(), '\r');
    ASSERT_TRUE(line.compare(0, 4, "aaaa") == 0 || line.compare(0, 4, "bbbb") == 0) << line;
    ++counts[line[0] - 'a'];
  }
  EXPECT_EQ(counts[0], kLines);
  EXPECT_EQ(counts[1], kLines);
}

// Different names can share one value, and the table is searched from the top, so the earlier row
// gives the text: DSERR_OUTOFMEMORY equals the DirectDraw code and shows the DirectDraw wording.
TEST(HresultText, CodesShowTheFirstMatchingRow) {
  struct Case {
    HRESULT code;
    const char* text;
  } cases[] = {
      {S_OK, "No error."},
      {DDERR_SURFACELOST,
       "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface "
       "object representing this surface should have Restore called on it."},
      {DDERR_INVALIDRECT, "Rectangle provided was invalid."},
      {E_FAIL, "Generic failure."},
      {DSERR_GENERIC, "Generic failure."},  // equal to the generic code
      {DSERR_INVALIDPARAM, "One or more of the parameters passed to the function are incorrect."},
      {DSERR_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
      {DSERR_UNSUPPORTED, "Action not supported."},
      {D3DERR_TEXTURE_LOCKED, "D3DERR_TEXTURELOCKED"},
      {D3DERR_LIGHT_SET_FAILED, "D3DERR_LIGHT_SET_FAILED"},
      {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
      {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
      {static_cast<HRESULT>(0x12345678), "Unknown HRESULT"},
      {D3DERR_SCENE_IN_SCENE, "Unknown HRESULT"},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetHresultText(c.code), c.text) << std::hex << c.code;
}

// KB values are whole and rounded down, so 1048575 gives 1023KB; from MB on there are two
// decimals, as in 1572864 / 1048576 = 1.50.
TEST(FormatByteSize, UnitsAndHundredths) {
  struct Case {
    uint64_t count;
    const char* text;
  } cases[] = {
      {0, "0byte"},
      {512, "512byte"},
      {1023, "1023byte"},
      {1024, "1KB"},
      {2048, "2KB"},
      {1048575, "1023KB"},
      {1572864, "1.50MB"},
      {1073741824, "1.00GB"},
      {1610612736ull * 1024, "1.50TB"},
      {5ull << 50, "5120.00TB"},  // no unit above TB
  };
  for (const Case& c : cases) EXPECT_STREQ(FormatByteSize(c.count), c.text) << c.count;
}

}  // namespace
