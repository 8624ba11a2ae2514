// Processor, operating system, language, memory and drive information for the system report,
// gathered into one record. The record comes from the machine unless a test supplies one.
#pragma once

#include "platform/sys/types.h"

namespace sys {

enum DriveKind : uint32_t {
  kDriveUnknown = 0,
  kDriveNoRoot = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

struct DriveInfo {
  char letter = 'C';  // upper case
  DriveKind kind = kDriveFixed;
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;
};

struct SystemInfo {
  // Processor. The words are what CPUID gives; zero when the function does not exist.
  bool hasCpuid = false;
  char cpuVendor[13] = {};       // function 0: EBX, EDX, ECX
  uint32_t cpuSignature = 0;     // function 1: EAX
  uint32_t cpuBrandIndex = 0;    // function 1: EBX bits 0-7
  uint32_t cpuFeatures = 0;      // function 1: EDX
  uint32_t cpuMaxExtended = 0;   // function 0x80000000: EAX
  uint32_t cpuExtFeatures = 0;   // function 0x80000001: EDX
  char cpuBrandString[49] = {};  // functions 0x80000002-4, empty below 0x80000004
  bool hasTimeStamp = false;     // function 1 EDX bit 4
  uint32_t clockCentiMHz = 0;    // measured clock in hundredths of a megahertz, 0 unmeasured

  // Operating system, in the shape of the version record.
  uint32_t osPlatform = 0;  // kOsPlatform...
  uint32_t osMajor = 0;
  uint32_t osMinor = 0;
  uint32_t osBuild = 0;
  char osServicePack[128] = {};

  uint16_t languageId = 0;
  char languageName[64] = {};
  uint64_t totalMemory = 0;

  int driveCount = 0;
  DriveInfo drives[26];
};

constexpr uint32_t kOsPlatformWin32s = 0;
constexpr uint32_t kOsPlatformWin9x = 1;
constexpr uint32_t kOsPlatformNT = 2;
constexpr uint32_t kOsPlatformOther = 0x100;  // the host's own system (Linux)

// The record in use: a test's record when one is set, else the machine's (gathered once, on
// first use, including the clock measurement of about 10 ms).
const SystemInfo& CurrentSystemInfo();
// Tests: supplies the record (copied); null returns to the machine's.
void SetSystemInfo(const SystemInfo* info);
// Gathers the machine's record: CPUID, the time-stamp counter against the performance
// counter, uname, sysconf, the locale and statvfs of the program folder's file system (one
// fixed drive C:).
void GatherSystemInfo(SystemInfo* out);

}  // namespace sys

// The version record and the Win32-named queries, all answered from CurrentSystemInfo().
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
// The caller sets dwOSVersionInfoSize to sizeof(OSVERSIONINFOA); other sizes fail.
BOOL GetVersionExA(OSVERSIONINFOA* info);

typedef WORD LANGID;
LANGID GetUserDefaultLangID();
// The language's name, cut to size - 1 bytes; the result is its length.
DWORD VerLanguageNameA(DWORD langId, LPSTR out, DWORD size);

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  size_t dwTotalPhys;
  size_t dwAvailPhys;
  size_t dwTotalPageFile;
  size_t dwAvailPageFile;
  size_t dwTotalVirtual;
  size_t dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

// Bit n set: drive 'A' + n exists.
DWORD GetLogicalDrives();
#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u
// root "x:\" in either case.
UINT GetDriveTypeA(LPCSTR root);
BOOL GetDiskFreeSpaceExA(LPCSTR root, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree);
