// Registry store (filled in below).
#include "platform/sys/registry.h"

LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, HKEY*) { return ERROR_FILE_NOT_FOUND; }
LONG RegCreateKeyExA(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, void*, HKEY*, LPDWORD) {
  return ERROR_ACCESS_DENIED;
}
LONG RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_FILE_NOT_FOUND; }
LONG RegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_ACCESS_DENIED; }
LONG RegDeleteValueA(HKEY, LPCSTR) { return ERROR_FILE_NOT_FOUND; }
LONG RegCloseKey(HKEY) { return ERROR_SUCCESS; }
namespace sys {
std::string RegistryFolder(const char*) { return ""; }
std::string RegistryFile(const char*) { return ""; }
std::string RegistryEscape(const std::string& raw, bool) { return raw; }
bool RegistryUnescape(const std::string& e, std::string* raw) { *raw = e; return true; }
}  // namespace sys
