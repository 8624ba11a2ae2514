// System information (filled in below).
#include "platform/sys/sysinfo.h"

#include <cstring>

namespace sys {
namespace {
SystemInfo g_test;
bool g_haveTest = false;
SystemInfo g_machine;
}  // namespace
const SystemInfo& CurrentSystemInfo() { return g_haveTest ? g_test : g_machine; }
void SetSystemInfo(const SystemInfo* info) {
  g_haveTest = info != nullptr;
  if (info) g_test = *info;
}
void GatherSystemInfo(SystemInfo* out) { *out = SystemInfo(); }
}  // namespace sys

BOOL GetVersionExA(OSVERSIONINFOA*) { return FALSE; }
LANGID GetUserDefaultLangID() { return 0; }
DWORD VerLanguageNameA(DWORD, LPSTR out, DWORD size) { if (out && size) out[0] = 0; return 0; }
void GlobalMemoryStatus(MEMORYSTATUS* s) { if (s) std::memset(s, 0, sizeof *s); }
DWORD GetLogicalDrives() { return 0; }
UINT GetDriveTypeA(LPCSTR) { return DRIVE_NO_ROOT_DIR; }
BOOL GetDiskFreeSpaceExA(LPCSTR, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*) { return FALSE; }
