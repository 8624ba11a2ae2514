// Files and paths of the virtual drive C:, which maps to the host's "/". Paths are CP932
// text; they split at '/' and at backslashes that are not a double-byte character's trail
// byte. Each component is converted to UTF-8 and matched against the disk without regard to
// ASCII case, so data naming its files in any case finds them, and a write to a name that
// exists in another case replaces that file.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/errors.h"
#include "platform/sys/types.h"

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// CreateFileA dispositions.
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];  // CP932, the name as it is on disk
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Security attributes, overlapped records and template files are accepted and ignored.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);
// Closes a file handle (search handles are closed by FindClose). False for anything else.
BOOL CloseHandle(HANDLE h);
DWORD GetFileSize(HANDLE file, LPDWORD high);
// Times of an open file in 100 ns steps since 1601 (UTC); creation is the inode change time.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// A UTC file time moved by the local offset (TZ) in force at that time.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// False for times from 30828 on (the high bit set).
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out);
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);

BOOL DeleteFileA(LPCSTR name);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
BOOL CreateDirectoryA(LPCSTR name, void* security);
BOOL RemoveDirectoryA(LPCSTR name);
DWORD GetFileAttributesA(LPCSTR name);

// The last component may hold the wildcards '*' and '?' (matched without regard to ASCII
// case); "." and ".." are not reported.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

// "C:\<program folder>\<executable name>" (the program folder may be QUILLON_GAME_DIR). The
// result is the length copied; a buffer that is too small gets the cut, terminated name and
// the result `size` (last error ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);
// Length copied without the terminator; when the buffer is too small, the size needed
// including the terminator, and nothing is copied.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR out);
BOOL SetCurrentDirectoryA(LPCSTR name);

namespace sys {

// The program folder on the host, absolute: QUILLON_GAME_DIR when set, else the executable's
// folder (read on every call, so a test that points QUILLON_GAME_DIR elsewhere is followed).
std::string ProgramFolderHost();
// The program folder as the program sees it: "C:\...", CP932, without a trailing backslash
// ("C:" for the root, and, with a log line, for a folder whose name has no CP932 form).
std::string ProgramFolderDos();

// Maps a CP932 path to a host path. Relative paths start at the current directory; "C:" or
// no drive is drive C:, other drives fail (ERROR_PATH_NOT_FOUND). "." and ".." are applied
// (never above "/"). Every component that exists on disk under another ASCII case is taken as
// it is on disk; the rest are converted as they are. False for a name that cannot be
// converted (ERROR_INVALID_NAME) and for a result longer than the host allows.
bool HostPathFromDos(const char* dosPath, std::string* hostOut);
// Like HostPathFromDos, but also true only when the path exists on disk.
bool FindHostPath(const char* dosPath, std::string* hostOut);
// The program's view of a host path: "C:\a\b" in CP932. False when a component has no CP932
// form.
bool DosPathFromHost(const std::string& hostPath, std::string* dosOut);

// Case-insensitive lookup of one UTF-8 name in a host folder: the exact name when it exists,
// else the first entry (in byte order) equal without regard to ASCII case. False when none.
bool FindEntryNoCase(const std::string& hostFolder, const std::string& utf8Name,
                     std::string* onDisk);

// Splits a CP932 path into its components at '/' and at backslashes that are not trail
// bytes. A leading drive "X:" is returned in `drive` (empty when none); `rooted` tells whether
// the path starts at a root (a separator after the drive or at the start).
void SplitDosPath(const char* dosPath, std::string* drive, bool* rooted,
                  std::vector<std::string>* components);

// Normalises a relative CP932 name below its folder: removes "." and empty components and
// applies "..". False when the name has a drive or starts at a root, or when a ".." would
// leave the folder. The result joins the components with backslashes.
bool NormalizeRelativeName(const char* name, std::string* out);

}  // namespace sys
