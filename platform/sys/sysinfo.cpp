// System information: gathered from the machine once, or supplied by a test, and answered
// through the version, language, memory and drive queries.
#include "platform/sys/sysinfo.h"

#include <cpuid.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sys/clock.h"
#include "platform/sys/files.h"

namespace sys {
namespace {

// Fills one record from CPUID, uname, the locale and file system statistics, and answers the
// Win32-named queries from it. CurrentSystemInfo hands out the test's record or the machine's,
// gathering the latter on first use; only GlobalMemoryStatus also asks the host directly, for the
// memory available now. The mutex guards both records and their flags. It is not recursive and is
// held during gathering, so nothing that GatherSystemInfo calls may call CurrentSystemInfo or
// SetSystemInfo.
std::mutex g_mutex;
SystemInfo g_test;
bool g_haveTest = false;
SystemInfo g_machine;
bool g_haveMachine = false;

// Cuts by bytes to size - 1 and terminates: size 4 turns "Korean" into "Kor". size must be at
// least 1, since size - 1 would wrap at 0; VerLanguageNameA therefore tests it first.
void CopyText(char* dst, size_t size, const char* src) {
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

struct Language {
  const char* prefix;  // of the locale name, longest first where they share a start
  uint16_t id;
  const char* name;
};
// GatherLanguage takes the first prefix that matches, so a row with a country must stand before
// the bare language: "en_GB.UTF-8" gives 0x0809, while "en_AU" passes both longer rows and ends at
// "en" with 0x0409.
constexpr Language kLanguages[] = {
    {"ja", 0x0411, "Japanese"},
    {"en_GB", 0x0809, "English (United Kingdom)"},
    {"en_US", 0x0409, "English (United States)"},
    {"en", 0x0409, "English (United States)"},
    {"de", 0x0407, "German (Germany)"},
    {"fr", 0x040C, "French (France)"},
    {"it", 0x0410, "Italian (Italy)"},
    {"es", 0x0C0A, "Spanish (Spain)"},
    {"ko", 0x0412, "Korean"},
    {"zh_TW", 0x0404, "Chinese (Taiwan)"},
    {"zh", 0x0804, "Chinese (PRC)"},
    {"nl", 0x0413, "Dutch (Netherlands)"},
    {"pt_BR", 0x0416, "Portuguese (Brazil)"},
    {"pt", 0x0816, "Portuguese (Portugal)"},
    {"ru", 0x0419, "Russian"},
};
constexpr const char* kNeutral = "Language Neutral";

const Language* LanguageById(uint16_t id) {
  for (const Language& l : kLanguages)
    if (l.id == id) return &l;
  return nullptr;
}

void GatherCpu(SystemInfo* out) {
  unsigned a, b, c, d;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return;
  out->hasCpuid = true;
  unsigned maxStd = a;
  std::memcpy(out->cpuVendor, &b, 4);
  std::memcpy(out->cpuVendor + 4, &d, 4);
  std::memcpy(out->cpuVendor + 8, &c, 4);
  out->cpuVendor[12] = '\0';
  if (maxStd >= 1) {
    __cpuid(1, a, b, c, d);
    out->cpuSignature = a;
    out->cpuBrandIndex = b & 0xFF;
    out->cpuFeatures = d;
  }
  out->hasTimeStamp = (out->cpuFeatures >> 4) & 1;
  __cpuid(0x80000000u, a, b, c, d);
  // A processor without extended functions may answer with an unrelated number; storing 0 makes
  // both range tests below fail.
  out->cpuMaxExtended = a >= 0x80000000u ? a : 0;
  if (out->cpuMaxExtended >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    out->cpuExtFeatures = d;
  }
  if (out->cpuMaxExtended >= 0x80000004u) {
    unsigned words[12];
    for (unsigned f = 0; f < 3; ++f)
      __cpuid(0x80000002u + f, words[f * 4], words[f * 4 + 1], words[f * 4 + 2], words[f * 4 + 3]);
    std::memcpy(out->cpuBrandString, words, 48);
    out->cpuBrandString[48] = '\0';
  }
}

// Time-stamp cycles against 100,000 ticks of the performance counter (10 ms at 10 MHz).
uint32_t MeasureClock() {
  LARGE_INTEGER freq, start, now;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  unsigned a, b, c, d;
  // CPUID is a serializing instruction: it keeps the counter read that follows from being executed
  // ahead of earlier work.
  __cpuid(0, a, b, c, d);
  uint64_t tscStart = __rdtsc();
  uint64_t tscEnd;
  do {
    QueryPerformanceCounter(&now);
    __cpuid(0, a, b, c, d);
    tscEnd = __rdtsc();
  } while (now.QuadPart - start.QuadPart < 100000);
  double seconds = static_cast<double>(now.QuadPart - start.QuadPart) / freq.QuadPart;
  // 30,000,000 cycles in 0.01 s are 3e9 per second, and divided by 10000 give 300000, that is
  // 3000.00 MHz.
  double r = static_cast<double>(tscEnd - tscStart) / seconds / 10000.0;
  // A counter that ran backwards wraps to a huge difference; it fails the upper bound and yields
  // 0, as does any value too large for the cast.
  return r > 0 && r < 4e9 ? static_cast<uint32_t>(r) : 0;
}

void GatherOs(SystemInfo* out) {
  out->osPlatform = kOsPlatformOther;
  utsname u;
  if (uname(&u) != 0) return;
  char* end = nullptr;
  // Each strtoul stops at the first non-digit and the next goes on only past a dot: "6.5.0-14"
  // gives 6, 5 and 0.
  out->osMajor = static_cast<uint32_t>(std::strtoul(u.release, &end, 10));
  if (end && *end == '.') out->osMinor = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
  if (end && *end == '.') out->osBuild = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
  std::string text = std::string(u.sysname) + " " + u.release + " " + u.version;
  CopyText(out->osServicePack, sizeof out->osServicePack, text.c_str());
}

void GatherLanguage(SystemInfo* out) {
  const char* loc = std::getenv("LC_ALL");
  if (!loc || !*loc) loc = std::getenv("LC_MESSAGES");
  if (!loc || !*loc) loc = std::getenv("LANG");
  out->languageId = 0;
  CopyText(out->languageName, sizeof out->languageName, kNeutral);
  if (!loc) return;
  for (const Language& l : kLanguages) {
    if (std::strncmp(loc, l.prefix, std::strlen(l.prefix)) == 0) {
      out->languageId = l.id;
      CopyText(out->languageName, sizeof out->languageName, l.name);
      return;
    }
  }
}

void GatherDrives(SystemInfo* out) {
  out->driveCount = 1;
  DriveInfo& c = out->drives[0];
  c.letter = 'C';
  c.kind = kDriveFixed;
  struct statvfs v;
  if (statvfs(ProgramFolderHost().c_str(), &v) == 0) {
    // f_blocks counts units of f_frsize, not f_bsize. The cast comes first so the product is
    // formed in 64 bits. If statvfs fails the drive still exists, with both sizes 0.
    c.totalBytes = static_cast<uint64_t>(v.f_blocks) * v.f_frsize;
    c.freeBytes = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
  }
}

// Only the first character counts: "c:\" and "C" find the same drive. The result points into the
// current record, and null means no such drive.
const DriveInfo* DriveOf(LPCSTR root) {
  if (!root || !root[0]) return nullptr;
  char letter = root[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  const SystemInfo& info = CurrentSystemInfo();
  for (int i = 0; i < info.driveCount && i < 26; ++i)
    if (info.drives[i].letter == letter) return &info.drives[i];
  return nullptr;
}

}  // namespace

void GatherSystemInfo(SystemInfo* out) {
  *out = SystemInfo();
  // GatherCpu must run before the clock test, as it sets hasTimeStamp. The reset above matters
  // because the helpers leave fields alone when a source fails.
  GatherCpu(out);
  if (out->hasTimeStamp) out->clockCentiMHz = MeasureClock();
  GatherOs(out);
  GatherLanguage(out);
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0)
    out->totalMemory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  GatherDrives(out);
}

const SystemInfo& CurrentSystemInfo() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_haveTest) return g_test;
  if (!g_haveMachine) {
    // Runs under the lock, so threads that arrive together wait for one measurement instead of
    // each making their own.
    GatherSystemInfo(&g_machine);
    g_haveMachine = true;
  }
  return g_machine;
}

void SetSystemInfo(const SystemInfo* info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_haveTest = info != nullptr;
  if (info) {
    g_test = *info;
    // A supplied record may fill its arrays to the last byte, but readers take them as terminated
    // strings.
    g_test.cpuVendor[12] = '\0';
    g_test.cpuBrandString[48] = '\0';
    g_test.osServicePack[sizeof g_test.osServicePack - 1] = '\0';
    g_test.languageName[sizeof g_test.languageName - 1] = '\0';
    if (g_test.driveCount < 0) g_test.driveCount = 0;
    if (g_test.driveCount > 26) g_test.driveCount = 26;
  }
}

}  // namespace sys

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) return FALSE;
  const sys::SystemInfo& s = sys::CurrentSystemInfo();
  DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof *info) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = size;
  info->dwMajorVersion = s.osMajor;
  info->dwMinorVersion = s.osMinor;
  info->dwBuildNumber = s.osBuild;
  info->dwPlatformId = s.osPlatform;
  sys::CopyText(info->szCSDVersion, sizeof info->szCSDVersion, s.osServicePack);
  return TRUE;
}

LANGID GetUserDefaultLangID() { return sys::CurrentSystemInfo().languageId; }

DWORD VerLanguageNameA(DWORD langId, LPSTR out, DWORD size) {
  const sys::SystemInfo& s = sys::CurrentSystemInfo();
  const char* name;
  if (langId == s.languageId && s.languageName[0])
    name = s.languageName;
  else if (const sys::Language* l = sys::LanguageById(static_cast<uint16_t>(langId)))
    name = l->name;
  else
    name = sys::kNeutral;
  if (!out || size == 0) return 0;
  sys::CopyText(out, size, name);
  return static_cast<DWORD>(std::strlen(out));
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  const sys::SystemInfo& s = sys::CurrentSystemInfo();
  std::memset(status, 0, sizeof *status);
  status->dwLength = sizeof *status;
  status->dwTotalPhys = static_cast<size_t>(s.totalMemory);
  long avail = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (avail > 0 && pageSize > 0)
    status->dwAvailPhys = static_cast<size_t>(avail) * static_cast<size_t>(pageSize);
  // A test's total may be smaller than what the host has available; without this clamp the
  // percentage below would exceed 100 and the unsigned subtraction would wrap.
  if (status->dwAvailPhys > status->dwTotalPhys) status->dwAvailPhys = status->dwTotalPhys;
  // The quotient rounds down, so the load rounds up: 333 of 1000 available gives 100 - 33 = 67. A
  // zero total leaves the load 0 and avoids dividing by it.
  if (status->dwTotalPhys)
    status->dwMemoryLoad =
        static_cast<DWORD>(100 - status->dwAvailPhys * 100 / status->dwTotalPhys);
}

DWORD GetLogicalDrives() {
  const sys::SystemInfo& s = sys::CurrentSystemInfo();
  DWORD mask = 0;
  for (int i = 0; i < s.driveCount && i < 26; ++i) {
    char l = s.drives[i].letter;
    // A lone drive C gives 1 << 2, that is 4. Letters outside A to Z set no bit.
    if (l >= 'A' && l <= 'Z') mask |= 1u << (l - 'A');
  }
  return mask;
}

UINT GetDriveTypeA(LPCSTR root) {
  const sys::DriveInfo* d = sys::DriveOf(root);
  return d ? static_cast<UINT>(d->kind) : DRIVE_NO_ROOT_DIR;
}

BOOL GetDiskFreeSpaceExA(LPCSTR root, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
  const sys::DriveInfo* d = sys::DriveOf(root);
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The record has one free figure, so both free results are equal; a null pointer skips that
  // result.
  if (freeToCaller) freeToCaller->QuadPart = d->freeBytes;
  if (total) total->QuadPart = d->totalBytes;
  if (totalFree) totalFree->QuadPart = d->freeBytes;
  return TRUE;
}
