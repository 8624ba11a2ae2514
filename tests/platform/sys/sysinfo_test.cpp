// The system information record: the Win32-shaped queries answer from a record the test
// supplies; the machine's record is gathered without asserting the machine's own values.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/files.h"
#include "platform/sys/sysinfo.h"

namespace {

// Builds a fixed machine description that RecordScope installs for the duration of a test. The
// first test compares the query results with the values set here, so a change must be made in both
// places. The second spoils a copy before installing it and checks the limits applied. The third
// bypasses the installed record, calls GatherSystemInfo directly and checks mainly how the fields
// agree with each other.
sys::SystemInfo TestRecord() {
  sys::SystemInfo s;
  s.hasCpuid = true;
  std::memcpy(s.cpuVendor, "GenuineIntel", 12);
  s.cpuSignature = 0x0F24;
  s.cpuBrandIndex = 9;
  // Bit 4 has to agree with hasTimeStamp, the same pairing the machine record test checks.
  s.cpuFeatures = (1u << 0) | (1u << 4) | (1u << 23) | (1u << 26);
  s.cpuMaxExtended = 0x80000004u;
  std::strcpy(s.cpuBrandString, "   Test CPU @ 2.40GHz");
  s.hasTimeStamp = true;
  s.clockCentiMHz = 239405;
  s.osPlatform = sys::kOsPlatformOther;
  s.osMajor = 6;
  s.osMinor = 1;
  s.osBuild = 76;
  std::strcpy(s.osServicePack, "Linux 6.1.76");
  s.languageId = 0x0411;
  std::strcpy(s.languageName, "Japanese");
  s.totalMemory = 512ull << 20;
  s.driveCount = 2;
  // The fields are letter, kind, total bytes and free bytes.
  s.drives[0] = {'A', sys::kDriveRemovable, 0, 0};
  s.drives[1] = {'C', sys::kDriveFixed, 40ull << 30, 10ull << 30};
  return s;
}

// The destructor also runs when an ASSERT leaves the test early, so each supplied record is paired
// with the null call.
struct RecordScope {
  explicit RecordScope(const sys::SystemInfo& s) { sys::SetSystemInfo(&s); }
  ~RecordScope() { sys::SetSystemInfo(nullptr); }
};

}  // namespace

TEST(SystemInfo, QueriesAnswerFromTheSuppliedRecord) {
  RecordScope scope(TestRecord());
  EXPECT_STREQ(sys::CurrentSystemInfo().cpuVendor, "GenuineIntel");

  OSVERSIONINFOA v;
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, sys::kOsPlatformOther);
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 76u);
  EXPECT_STREQ(v.szCSDVersion, "Linux 6.1.76");
  // The size field is an input: 12 bytes are too few for the structure, so the call must fail.
  v.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&v));

  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  char lang[64];
  EXPECT_EQ(VerLanguageNameA(GetUserDefaultLangID(), lang, sizeof lang), 8u);
  EXPECT_STREQ(lang, "Japanese");
  char cut[5];
  // The result leaves out the terminator: a buffer of 5 takes four letters and a zero byte.
  EXPECT_EQ(VerLanguageNameA(0x0411, cut, sizeof cut), 4u);
  EXPECT_STREQ(cut, "Japa");
  EXPECT_EQ(VerLanguageNameA(0x0409, lang, sizeof lang), 23u);
  EXPECT_EQ(VerLanguageNameA(0x7777, lang, sizeof lang), 16u);
  EXPECT_STREQ(lang, "Language Neutral");

  MEMORYSTATUS m;
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwTotalPhys, 512u << 20);
  EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);

  // Bit 0 stands for A and bit 2 for C, giving 5.
  EXPECT_EQ(GetLogicalDrives(), (1u << 0) | (1u << 2));
  EXPECT_EQ(GetDriveTypeA("a:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("d:\\"), DRIVE_NO_ROOT_DIR);
  ULARGE_INTEGER avail, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExA("c:\\", &avail, &total, &free));
  EXPECT_EQ(total.QuadPart, 40ull << 30);
  EXPECT_EQ(free.QuadPart, 10ull << 30);
  EXPECT_FALSE(GetDiskFreeSpaceExA("q:\\", &avail, &total, &free));
}

TEST(SystemInfo, SuppliedRecordsAreMadeSafe) {
  sys::SystemInfo s = TestRecord();
  std::memset(s.cpuVendor, 'X', sizeof s.cpuVendor);  // no terminator
  std::memset(s.languageName, 'L', sizeof s.languageName);
  s.driveCount = 1000;
  // Installed only after the damage is done, so the checks below see what became of the spoiled
  // fields.
  RecordScope scope(s);
  EXPECT_EQ(std::strlen(sys::CurrentSystemInfo().cpuVendor), 12u);
  EXPECT_EQ(std::strlen(sys::CurrentSystemInfo().languageName), 63u);
  // The count of 1000 is cut to 26, one drive per letter.
  EXPECT_EQ(sys::CurrentSystemInfo().driveCount, 26);
  GetLogicalDrives();  // walks no further than the table
}

TEST(SystemInfo, MachineRecordIsConsistent) {
  sys::SystemInfo s;
  sys::GatherSystemInfo(&s);
  if (s.hasCpuid) {
    // CPUID returns the vendor name as three registers of four characters each.
    EXPECT_EQ(std::strlen(s.cpuVendor), 12u);
    EXPECT_EQ(s.hasTimeStamp, ((s.cpuFeatures >> 4) & 1) != 0);
    // The brand string comes from extended leaves up to 0x80000004, so a processor with a lower
    // maximum cannot supply it.
    if (s.cpuMaxExtended < 0x80000004u) {
      EXPECT_STREQ(s.cpuBrandString, "");
    }
  }
  EXPECT_EQ(s.osPlatform, sys::kOsPlatformOther);
  // A length below the array size shows that the terminator lies inside the array.
  EXPECT_LT(std::strlen(s.osServicePack), sizeof s.osServicePack);
  EXPECT_GT(std::strlen(s.languageName), 0u);
  // One fixed drive C: for the file system of the program folder.
  ASSERT_EQ(s.driveCount, 1);
  EXPECT_EQ(s.drives[0].letter, 'C');
  EXPECT_EQ(s.drives[0].kind, sys::kDriveFixed);
  EXPECT_LE(s.drives[0].freeBytes, s.drives[0].totalBytes);
}
