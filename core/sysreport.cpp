// The "[Information]" section of the log: processor, operating system, language, memory and
// drives, from the system information record. The environment dialog reads these lines back,
// so every format stays exactly as it is.
#include <cstring>

#include "core/log.h"
#include "platform/sys/sysinfo.h"
#include "platform/sys/text.h"

namespace {

// Roman numerals two and three in Shift-JIS.
#define ROMAN2 "\x87\x55"
#define ROMAN3 "\x87\x56"

struct Vendor {
  const char* id;
  const char* display;
};
// The position in this table is the vendor number used in kModels, so 0 stands for "GenuineIntel".
// Reordering the rows would attach the wrong model names.
const Vendor kVendors[] = {
    {"GenuineIntel", "Intel "}, {"AuthenticAMD", "AMD "},   {"CyrixInstead", "Cylix "},
    {"CentaurHauls", "IDT "},   {"RiseRiseRise", "Rise "},  {"NexGenDriven", "NexGen "},
    {"GenuineTMx86", "Transmeta "},
};
// Must equal the number of rows in kVendors: it is the bound of the search in ProcessorName and
// also the vendor number when none matches.
constexpr int kUnknownVendor = 7;
const char* const kUnknownVendorName = "Unknown ";

// modelBound is the highest model the row covers, not an exact match.
struct ModelRow {
  int vendor, family, modelBound;
  const char* name;
};
// The first fitting row wins, so the bounds must rise within a vendor and family. Vendor 0, family
// 6, model 4 passes over the bounds 1 and 3 and takes the row with 5.
const ModelRow kModels[] = {
    {0, 4, 1, "Intel486(tm) DX"},
    {0, 4, 2, "Intel486 SX"},
    {0, 4, 3, "IntelDX2"},
    {0, 4, 4, "Intel486SL"},
    {0, 4, 5, "IntelSX2"},
    {0, 4, 7, "Write-Back Enhanced IntelDX2"},
    {0, 4, 8, "IntelDX4"},
    {0, 5, 3, "Pentium"},
    {0, 5, 4, "Pentium with MMX technology"},
    {0, 6, 1, "Pentium Pro"},
    {0, 6, 3, "Pentium" ROMAN2},
    {0, 6, 5, "Pentium" ROMAN2 " or Celeron or Xeon"},
    {0, 6, 6, "Celeron w/128KB L2"},
    {0, 6, 7, "Pentium" ROMAN3 " or Xeon"},
    {0, 6, 8, "Pentium" ROMAN3 " or Xeon or Celeron"},
    {0, 6, 10, "Pentium" ROMAN3 " Xeon"},
    {0, 6, 11, "Pentium" ROMAN3},
    {0, 15, 2, "Pentium4"},
    {0, 15, 13, "Celeron"},
    {0, 15, 14, "Pentium4"},
    {1, 4, 0, "Am486 or Am5x86"},
    {1, 5, 3, "K5"},
    {1, 5, 7, "K6"},
    {1, 5, 8, "K6-2"},
    {1, 5, 9, "K6-III"},
    {1, 6, 0, "K7 ES"},
    {1, 6, 2, "Athlon"},
    {1, 6, 3, "Dulon"},
    {1, 6, 6, "Athlon"},
    {1, 6, 7, "Dulon"},
    {2, 4, 4, "MediaGX"},
    {2, 5, 2, "6x86"},
    {2, 5, 4, "GXm"},
    {2, 6, 0, "6x86MX or MII"},
    {2, 6, 6, ROMAN3},
    {3, 5, 4, "WinChip C6"},
    {3, 5, 8, "WinChip 2"},
    {3, 5, 9, "WinChip 3"},
    {4, 5, 2, "mP6"},
    {4, 5, 9, "mP6-II"},
    {5, 5, 0, "Nx586"},
    {6, 5, 4, "Crusoe"},
    {7, 0, 0, "Unknown"},
};

// Index 1 to 15; null entries name nothing.
const char* const kBrands[16] = {
    nullptr,
    "Celeron",
    "Pentium" ROMAN3,
    "Pentium" ROMAN3 " Xeon or Celeron",
    "Pentium" ROMAN3,
    nullptr,
    "Pentium" ROMAN3 " mobile",
    "Celeron mobile",
    "Pentium4",
    "Pentium4",
    "Pentium4",
    "Pentium4 Xeon",
    nullptr,
    nullptr,
    "Pentium4 Xeon",
    nullptr,
};

// Picks a name in order of preference: the brand index, the model table, the processor's own brand
// string, and last a line with the raw numbers.
void ProcessorName(const sys::SystemInfo& si, char* out, int size) {
  int vendor = kUnknownVendor;
  for (int i = 0; i < kUnknownVendor; ++i)
    if (std::strcmp(si.cpuVendor, kVendors[i].id) == 0) {
      vendor = i;
      break;
    }
  const char* display = vendor < kUnknownVendor ? kVendors[vendor].display : kUnknownVendorName;
  // Unpacks the CPUID signature: 0x0F29 gives type 0, family 15, model 2, which is "Pentium4" for
  // vendor 0.
  uint32_t type = (si.cpuSignature >> 12) & 3, family = (si.cpuSignature >> 8) & 15;
  uint32_t model = (si.cpuSignature >> 4) & 15;

  const char* name = nullptr;
  for (const ModelRow& row : kModels)
    if (row.vendor == vendor && static_cast<uint32_t>(row.family) == family &&
        static_cast<uint32_t>(row.modelBound) >= model) {
      name = row.name;
      break;
    }
  uint32_t brand = si.cpuBrandIndex & 0xFF;
  // A brand index from 1 to 15 replaces the table's name even when its entry is null; the null
  // then leads to the brand string below. Index 0 or one above 15 keeps the name found by model.
  if (brand >= 1 && brand <= 15) name = kBrands[brand];

  // The type has two bits, so it cannot index past these four entries.
  static const char* const kTypeSuffix[4] = {"", " OverDrive", " Dual", " ???"};
  char text[128];
  if (name) {
    wnsprintfA(text, sizeof text, "%s%s%s Processor", display, name, kTypeSuffix[type]);
  } else {
    char brandString[49];
    // The brand string comes from CPUID functions 0x80000002 to 0x80000004, so the last must be
    // supported. It has up to 48 characters, plus the terminator.
    lstrcpynA(brandString, si.cpuMaxExtended >= 0x80000004u ? si.cpuBrandString : "", sizeof brandString);
    if (brandString[0])
      lstrcpynA(text, brandString, sizeof text);
    else
      wnsprintfA(text, sizeof text, "%s Unknown Processor (Type:%02d Family:%d, Model:%d)", display,
                 static_cast<int>(type), static_cast<int>(family), static_cast<int>(model));
  }
  // Brand strings may be padded with spaces in front; they are skipped before the copy, which cuts
  // the name to fit out.
  const char* p = text;
  while (*p == ' ') ++p;
  lstrcpynA(out, p, size);
}

void ProcessorLines(const sys::SystemInfo& si) {
  WriteLog("CPU Vendor: %s", si.cpuVendor);

  // Without function 0x80000001 the extended flags count as 0, so the AMD-specific names below are
  // not reported.
  uint32_t std = si.cpuFeatures, ext = si.cpuMaxExtended >= 0x80000001u ? si.cpuExtFeatures : 0;
  // The longest combination of the names appended below brings the text to 51 characters, well
  // within the array. Check this again when adding names.
  char features[128] = "CPU Feature: ";
  if (std & (1u << 0)) std::strcat(features, "FPU ");
  if (std & (1u << 4)) std::strcat(features, "TimeStamp ");
  // Of two related features just the stronger is named: the extended bit hides plain MMX, and SSE2
  // hides SSE in the next test.
  if (ext & (1u << 22))
    std::strcat(features, "MMX(AMD) ");
  else if (std & (1u << 23))
    std::strcat(features, "MMX ");
  if (std & (1u << 26))
    std::strcat(features, "SSE2 ");
  else if (std & (1u << 25))
    std::strcat(features, "SSE ");
  if (ext & (1u << 30))
    std::strcat(features, "3DNow!(Ex)");
  else if (ext & (1u << 31))
    std::strcat(features, "3DNow! ");
  WriteLog("%s", features);

  uint32_t sig = si.cpuSignature;
  WriteLog("CPU ID: Type:%02X Family:%02X Model:%02X Stepping:%02X", (sig >> 12) & 3, (sig >> 8) & 15,
           (sig >> 4) & 15, sig & 15);
  char name[128];
  ProcessorName(si, name, sizeof name);
  WriteLog("CPU Detected: %s", name);
  // The clock is in hundredths of a megahertz: 266667 is logged as "2666.67MHz".
  if (si.hasTimeStamp)
    WriteLog("CPU Frequency: %d.%02dMHz", static_cast<int>(si.clockCentiMHz / 100),
             static_cast<int>(si.clockCentiMHz % 100));
}

void OsLine() {
  OSVERSIONINFOA v;
  std::memset(&v, 0, sizeof v);
  // GetVersionExA uses this size to recognise the structure, so it must be set before the call.
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  v.szCSDVersion[sizeof v.szCSDVersion - 1] = 0;
  char text[256];
  int major = static_cast<int>(v.dwMajorVersion), minor = static_cast<int>(v.dwMinorVersion);
  if (v.dwPlatformId == VER_PLATFORM_WIN32s) {
    wnsprintfA(text, sizeof text, "Microsoft Windows %d.%d with Win32s", major, minor);
  } else if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    // On this platform the high word of the build number repeats the version, so the low word
    // alone is compared and printed.
    DWORD build = v.dwBuildNumber & 0xFFFF;
    // Version 4.10 is told apart by build: 1998 gives "98" and 2222 gives "98SE", while 3000 gives
    // "Me".
    const char* name = minor < 10 ? "95" : build < 2000 ? "98" : build < 2380 ? "98SE" : "Me";
    wnsprintfA(text, sizeof text, "Microsoft Windows%s %d.%d.%d %s", name, major, minor, static_cast<int>(build),
               v.szCSDVersion);
  } else if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    const char* name = major < 5 ? "NT" : minor == 0 ? "2000" : minor == 1 ? "XP" : "???";
    wnsprintfA(text, sizeof text, "Microsoft Windows%s %d.%d.%d %s", name, major, minor,
               static_cast<int>(v.dwBuildNumber), v.szCSDVersion);
  } else {
    wnsprintfA(text, sizeof text, "Unknown OS Version %d.%d %s", major, minor, v.szCSDVersion);
  }
  WriteLog("OS: %s", text);
}

void DriveLines() {
  WriteLog("Drive List:");
  DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for drive A, bit 25 for drive Z; letters without a drive are passed over.
    if (!(drives & (1u << i))) continue;
    char upper = static_cast<char>('A' + i);
    char root[4] = {static_cast<char>('a' + i), ':', '\\', 0};
    switch (GetDriveTypeA(root)) {
      case DRIVE_REMOVABLE:
        // Removable drives A to C are logged as floppy drives, later letters as "Removable".
        WriteLog("  %c: %s", upper, i <= 2 ? "FDD" : "Removable");
        break;
      case DRIVE_FIXED: {
        // Zeroed first, so a drive whose query fails is still listed, with sizes of zero.
        ULARGE_INTEGER toCaller{}, total{}, totalFree{};
        GetDiskFreeSpaceExA(root, &toCaller, &total, &totalFree);
        char totalText[32];
        // The first text is copied out before FormatByteSize is called again, so the line does not
        // depend on how long a returned text stays valid.
        lstrcpynA(totalText, FormatByteSize(total.QuadPart), sizeof totalText);
        WriteLog("  %c: HDD %s(free: %s)", upper, totalText, FormatByteSize(totalFree.QuadPart));
        break;
      }
      case DRIVE_CDROM:
        WriteLog("  %c: CD-ROM", upper);
        break;
      case DRIVE_RAMDISK:
        WriteLog("  %c: RAM Drive", upper);
        break;
      default:
        break;  // network drives and drives of no known type are not listed
    }
  }
}

}  // namespace

// Writes the section in a fixed order: heading, processor, system, language, memory, drives. The
// processor lines are left out when CPUID is not available.
void CollectSystemInfo() {
  const sys::SystemInfo& si = sys::CurrentSystemInfo();
  WriteLog("\r\n[Information]");
  if (si.hasCpuid) ProcessorLines(si);
  OsLine();
  // Starts empty, so the line still has a valid string if no language name is delivered.
  char language[64] = "";
  VerLanguageNameA(GetUserDefaultLangID(), language, sizeof language);
  WriteLog("Language: %s", language);
  MEMORYSTATUS memory;
  std::memset(&memory, 0, sizeof memory);
  // The structure's size is filled in before the call, as the Windows interface asks.
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  WriteLog("Memory: %s", FormatByteSize(memory.dwTotalPhys));
  DriveLines();
}
