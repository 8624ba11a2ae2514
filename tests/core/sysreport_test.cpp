// The system report from known records: exact lines for processors, systems and drives.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/sysinfo.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"

namespace {

std::string LogText() { return testkit::ReadLog(); }

// Packs the fields as CPUID leaf 1 returns them: four bits each for stepping, model and family,
// with the type above. Nothing is masked, so a family or model over 15 would spill into its
// neighbour. Signature(0, 6, 7, 3) gives 0x673.
uint32_t Signature(uint32_t type, uint32_t family, uint32_t model, uint32_t stepping) {
  return (type << 12) | (family << 8) | (model << 4) | stepping;
}

// The tests start from this record and change just the fields they are about, so a new value here
// also shifts the expected text of cases that leave it alone.
sys::SystemInfo Base() {
  sys::SystemInfo si;
  si.hasCpuid = true;
  std::strcpy(si.cpuVendor, "GenuineIntel");
  si.cpuSignature = Signature(0, 6, 7, 3);
  // Bits 0, 4, 23 and 25 are CPUID's flags for the FPU, the time stamp counter, MMX and SSE.
  si.cpuFeatures = (1u << 0) | (1u << 4) | (1u << 23) | (1u << 25);
  si.hasTimeStamp = true;
  // Hundredths of a MHz: 50012 is printed as 500.12MHz.
  si.clockCentiMHz = 50012;
  si.osPlatform = sys::kOsPlatformOther;
  si.osMajor = 6;
  si.osMinor = 1;
  std::strcpy(si.osServicePack, "Linux 6.1.0");
  si.languageId = 0x0411;
  std::strcpy(si.languageName, "Japanese");
  si.totalMemory = 1610612736;  // 1.50GB
  si.driveCount = 1;
  si.drives[0] = {'C', sys::kDriveFixed, 107374182400ull, 1073741824ull};
  return si;
}

// The log is restarted on each call because Line() takes the first match, and a report left from
// the previous case would be read instead of the new one. The record is set just for the
// collection and withdrawn before the log is read.
std::string Report(const sys::SystemInfo& si) {
  ResetFileState();
  RestartLog();
  sys::SetSystemInfo(&si);
  CollectSystemInfo();
  sys::SetSystemInfo(nullptr);
  return LogText();
}

TEST(SystemReport, WholeReportForAKnownMachine) {
  EXPECT_EQ(Report(Base()),
            "\r\n"
            "[Information]\r\n"
            "CPU Vendor: GenuineIntel\r\n"
            "CPU Feature: FPU TimeStamp MMX SSE \r\n"
            "CPU ID: Type:00 Family:06 Model:07 Stepping:03\r\n"
            "CPU Detected: Intel Pentium\x87\x56 or Xeon Processor\r\n"
            "CPU Frequency: 500.12MHz\r\n"
            "OS: Unknown OS Version 6.1 Linux 6.1.0\r\n"
            "Language: Japanese\r\n"
            "Memory: 1.50GB\r\n"
            "Drive List:\r\n"
            "  C: HDD 100.00GB(free: 1.00GB)\r\n");
}

std::string Line(const std::string& report, const std::string& label) {
  size_t at = report.find(label);
  if (at == std::string::npos) return "<none>";
  size_t end = report.find("\r\n", at);
  return report.substr(at + label.size(), end - at - label.size());
}

// The rows step through the sources of a name: the model table, the brand index, the brand string,
// and last a text built from type, family and model.
TEST(SystemReport, ProcessorNames) {
  struct Case {
    const char* name;
    const char* vendor;
    uint32_t signature, brandIndex;
    const char* brandString;
    const char* detected;
  } cases[] = {
      {"model table", "AuthenticAMD", Signature(0, 6, 2, 1), 0, "", "AMD Athlon Processor"},
      {"first row whose bound covers the model", "GenuineIntel", Signature(0, 6, 9, 0), 0, "",
       "Intel Pentium\x87\x56 Xeon Processor"},
      {"brand table replaces the model name", "GenuineIntel", Signature(0, 6, 8, 0), 2, "",
       "Intel Pentium\x87\x56 Processor"},
      {"brand index 5 names nothing: brand string", "GenuineIntel", Signature(0, 6, 8, 0), 5,
       "  Some Brand CPU @ 3GHz", "Some Brand CPU @ 3GHz"},
      {"no table name: brand string without leading blanks", "GenuineIntel", Signature(0, 6, 14, 0), 0,
       "   Modern CPU", "Modern CPU"},
      {"nothing at all", "GenuineIntel", Signature(0, 6, 14, 0), 0, "",
       "Intel  Unknown Processor (Type:00 Family:6, Model:14)"},
      {"type suffix", "CyrixInstead", Signature(1, 5, 2, 0), 0, "", "Cylix 6x86 OverDrive Processor"},
      {"unknown vendor, family 0", "SomeoneElse!", Signature(0, 0, 0, 0), 0, "", "Unknown Unknown Processor"},
      {"unknown vendor, other family", "SomeoneElse!", Signature(2, 7, 1, 0), 0, "",
       "Unknown  Unknown Processor (Type:02 Family:7, Model:1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys::SystemInfo si = Base();
    std::strcpy(si.cpuVendor, c.vendor);
    si.cpuSignature = c.signature;
    si.cpuBrandIndex = c.brandIndex;
    std::strcpy(si.cpuBrandString, c.brandString);
    // CPUID returns the brand string in extended leaves 0x80000002 to 0x80000004, so a record with
    // a string must also claim the last of them.
    si.cpuMaxExtended = c.brandString[0] ? 0x80000004u : 0;
    EXPECT_EQ(Line(Report(si), "CPU Detected: "), c.detected);
  }
}

TEST(SystemReport, FeaturesFrequencyAndMissingCpuid) {
  sys::SystemInfo si = Base();
  // Bits 25 and 26 are SSE and SSE2, yet the list names SSE2 alone. In the same way extended bits
  // 22 and 30 change MMX to MMX(AMD) and 3DNow! to 3DNow!(Ex) rather than adding entries.
  si.cpuFeatures = (1u << 0) | (1u << 23) | (1u << 25) | (1u << 26);
  si.cpuMaxExtended = 0x80000001u;
  si.cpuExtFeatures = (1u << 22) | (1u << 30) | (1u << 31);
  si.hasTimeStamp = false;
  std::string r = Report(si);
  EXPECT_EQ(Line(r, "CPU Feature: "), "FPU MMX(AMD) SSE2 3DNow!(Ex)");
  EXPECT_EQ(Line(r, "CPU Frequency: "), "<none>");

  si.cpuExtFeatures = 1u << 31;
  EXPECT_EQ(Line(Report(si), "CPU Feature: "), "FPU MMX SSE2 3DNow! ");

  si.hasCpuid = false;
  r = Report(si);
  EXPECT_EQ(r.find("CPU"), std::string::npos);
  // The 21 characters are the empty line, the heading with its line break and "OS: ", so the
  // system line must follow the heading directly.
  EXPECT_EQ(r.substr(0, 21), "\r\n[Information]\r\nOS: ");
}

TEST(SystemReport, OperatingSystems) {
  struct Case {
    uint32_t platform, major, minor, build;
    const char* sp;
    const char* line;
  } cases[] = {
      {sys::kOsPlatformWin32s, 3, 11, 0, "", "Microsoft Windows 3.11 with Win32s"},
      {sys::kOsPlatformWin9x, 4, 0, 950, "", "Microsoft Windows95 4.0.950 "},
      {sys::kOsPlatformWin9x, 4, 10, 0x040A07CE, "", "Microsoft Windows98 4.10.1998 "},  // low word only
      {sys::kOsPlatformWin9x, 4, 10, 2222, " A ", "Microsoft Windows98SE 4.10.2222  A "},
      {sys::kOsPlatformWin9x, 4, 90, 3000, "", "Microsoft WindowsMe 4.90.3000 "},
      {sys::kOsPlatformNT, 4, 0, 1381, "Service Pack 6", "Microsoft WindowsNT 4.0.1381 Service Pack 6"},
      {sys::kOsPlatformNT, 5, 0, 2195, "", "Microsoft Windows2000 5.0.2195 "},
      {sys::kOsPlatformNT, 5, 1, 2600, "Service Pack 2", "Microsoft WindowsXP 5.1.2600 Service Pack 2"},
      {sys::kOsPlatformNT, 6, 2, 9200, "", "Microsoft Windows??? 6.2.9200 "},
  };
  for (const Case& c : cases) {
    sys::SystemInfo si = Base();
    si.osPlatform = c.platform;
    si.osMajor = c.major;
    si.osMinor = c.minor;
    // In the row with 0x040A07CE the high word repeats version 4.10; the low word 0x07CE is the
    // 1998 that gets printed.
    si.osBuild = c.build;
    std::strcpy(si.osServicePack, c.sp);
    EXPECT_EQ(Line(Report(si), "OS: "), c.line);
  }
}

// Both A and E are removable, but A is listed as FDD and E as Removable, so the letter decides.
// The remote drive F gets no line. Sizes pick their own unit: 2048 gives 2KB and 512 stays
// 512byte.
TEST(SystemReport, DriveList) {
  sys::SystemInfo si = Base();
  si.driveCount = 6;
  si.drives[0] = {'A', sys::kDriveRemovable, 0, 0};
  si.drives[1] = {'C', sys::kDriveFixed, 2048, 512};
  si.drives[2] = {'D', sys::kDriveCdRom, 0, 0};
  si.drives[3] = {'E', sys::kDriveRemovable, 0, 0};
  si.drives[4] = {'F', sys::kDriveRemote, 0, 0};
  si.drives[5] = {'G', sys::kDriveRamDisk, 0, 0};
  std::string r = Report(si);
  EXPECT_EQ(r.substr(r.find("Drive List:")),
            "Drive List:\r\n"
            "  A: FDD\r\n"
            "  C: HDD 2KB(free: 512byte)\r\n"
            "  D: CD-ROM\r\n"
            "  E: Removable\r\n"
            "  G: RAM Drive\r\n");
}

}  // namespace
