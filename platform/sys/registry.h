// The registry store of the current user: a text file under $XDG_CONFIG_HOME (default
// ~/.config), one per product key "Software\<maker>\<product>", in a folder named from those
// two names. It holds keys below the product key with typed values; every change rewrites it
// atomically (temporary file, then rename), so a crash leaves the old or the new store.
#pragma once

#include <string>

#include "platform/sys/errors.h"
#include "platform/sys/types.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

typedef DWORD REGSAM;
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

// Keys are "Software\<maker>\<product>[\section...]" below HKEY_CURRENT_USER (or below a key
// opened from it); others give ERROR_ACCESS_DENIED. Names compare without regard to ASCII
// case. Results are ERROR_ codes.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* out);
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                     REGSAM access, void* security, HKEY* out, LPDWORD disposition);
// With a null `data`, *size receives the value's size. A value larger than *size gives
// ERROR_MORE_DATA, copies nothing and sets *size to the value's size.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegDeleteValueA(HKEY key, LPCSTR name);
LONG RegCloseKey(HKEY key);

namespace sys {

// The product key of this game: its store folder also holds the single-instance lock file.
constexpr const char* kProductKey = "Software\\Tessaly\\Quillon+";

// The host folder of the store of a product key ("Software\<maker>\<product>", further
// components ignored), created when missing. Empty when the key has no maker and product or
// the folder cannot be made.
std::string RegistryFolder(const char* productKey = kProductKey);
// Whether the store of the product can be written (its folder made and a file created there);
// when not, standard error says once a run that the settings cannot be saved.
bool RegistryCanSave(std::string* folderOut = nullptr, const char* productKey = kProductKey);
// The store file inside that folder.
std::string RegistryFile(const char* productKey = kProductKey);

// The escaping used for names and text in the store and for its folder name: bytes outside
// the safe printable set become %XX. Exposed for the tests of the format.
std::string RegistryEscape(const std::string& raw, bool forFolderName);
bool RegistryUnescape(const std::string& escaped, std::string* raw);

}  // namespace sys
