// File times: the last-write time of an open file, local time by TZ, and calendar fields.
#include <gtest/gtest.h>

#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/sys/files.h"
#include "tests/platform/sys/sys_fixtures.h"

namespace {

// Follows one known time through the whole chain: utime stamps the host file, GetFileTime reads
// the stamp back, FileTimeToLocalFileTime shifts it by TZ and FileTimeToSystemTime splits it into
// fields. The two ends of the FILETIME range are then converted directly.
TEST(FileTime, LastWriteTimeToLocalCalendarFields) {
  const std::string host = testkit::GameDir() + "/slot.dat";
  std::ofstream(host) << "x";
  const time_t may19 = 1148043900;  // 2006-05-19 13:05:00 UTC, a Friday
  struct utimbuf times = {may19, may19};
  ASSERT_EQ(utime(host.c_str(), &times), 0);
  HANDLE f = CreateFileA(systest::DosInGame("slot.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FILETIME written;
  ASSERT_TRUE(GetFileTime(f, nullptr, nullptr, &written));
  CloseHandle(f);
  EXPECT_FALSE(GetFileTime(nullptr, nullptr, nullptr, &written));

  // In a POSIX TZ the sign counts westward, so JST-9 is nine hours ahead: 13 + 9 = 22. XYZ-12
  // gives 25, which is 01:00 on the 20th, a Saturday (6).
  struct Case {
    const char* tz;
    WORD day, hour;
  } cases[] = {{"UTC", 19, 13}, {"JST-9", 19, 22}, {"EST5", 19, 8}, {"XYZ-12", 20, 1}};
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    FILETIME local;
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local)) << c.tz;
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st)) << c.tz;
    EXPECT_EQ(st.wYear, 2006) << c.tz;
    EXPECT_EQ(st.wMonth, 5) << c.tz;
    EXPECT_EQ(st.wDay, c.day) << c.tz;
    EXPECT_EQ(st.wHour, c.hour) << c.tz;
    EXPECT_EQ(st.wMinute, 5) << c.tz;
    EXPECT_EQ(st.wDayOfWeek, c.day == 19 ? 5 : 6) << c.tz;
  }
  // As one 64-bit count this is 0x8000000000000000, just past the signed range.
  const FILETIME far = {0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&far, &st));
  const FILETIME start = {0, 0};  // 1601-01-01
  ASSERT_TRUE(FileTimeToSystemTime(&start, &st));
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wDay, 1);
}

}  // namespace
