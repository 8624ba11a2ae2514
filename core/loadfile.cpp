// LoadFile and the archives. An archive's directory is outside input: it is checked up to its
// end or its first zero entry length (every entry's length, name terminator, offset and size
// against the directory and the archive's expanded size) before those entries join the lookup
// block, so a lookup walks only checked entries. The block is loaded under a mutex; while no game00.dat exists it is looked for again.
#include <cstring>
#include <mutex>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/files.h"
#include "platform/sys/heap.h"
#include "platform/sys/lz.h"
#include "platform/sys/text.h"

namespace {

constexpr size_t kEntryHeader = 16;  // length, archive number, offset, size
constexpr int kMaxArchives = 100;    // game00.dat .. game99.dat

std::mutex g_archiveMutex;
bool g_archiveLoaded = false;
// The checked entries of every archive back to back, each with its archive number in place,
// then a zero entry length.
std::vector<uint8_t> g_ArchiveDir;

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

bool ReadExactly(INT h, void* out, size_t n) {
  if (n > 0x7FFFFFFF) return false;
  return LZRead(h, static_cast<CHAR*>(out), static_cast<INT>(n)) == static_cast<INT>(n);
}

// Why the directory of an archive of `archiveSize` expanded bytes is unusable, or null. An
// entry length of 0 (or zero bytes too few to hold one) ends the list: `used` receives the
// bytes of the entries before it.
const char* CheckDirectory(const uint8_t* dir, size_t length, uint64_t archiveSize, size_t* used) {
  size_t at = 0;
  while (at < length) {
    uint8_t word[4] = {};
    std::memcpy(word, dir + at, length - at < 4 ? length - at : 4);
    uint32_t entryLength = ReadU32(word);
    if (entryLength == 0) break;
    if (length - at < kEntryHeader + 1) return "entry header cut off";
    if (entryLength < kEntryHeader + 1 || entryLength > length - at) return "entry length out of range";
    const uint8_t* name = dir + at + kEntryHeader;
    if (!std::memchr(name, 0, entryLength - kEntryHeader)) return "entry name without terminator";
    uint64_t offset = ReadU32(dir + at + 8), size = ReadU32(dir + at + 12);
    if (offset > archiveSize || size > archiveSize - offset) return "entry data outside the archive";
    at += entryLength;
  }
  *used = at;
  return nullptr;
}

// Reads, checks and appends one archive's directory. False only when memory runs out.
bool AddArchive(INT h, int number, const char* path, std::vector<uint8_t>* block) {
  LONG end = LZSeek(h, 0, 2);
  if (end < 0 || LZSeek(h, 0, 0) != 0) {
    WriteLog("Archive %s: cannot read its size", path);
    return true;
  }
  uint8_t head[4];
  if (!ReadExactly(h, head, 4)) {
    WriteLog("Archive %s: no directory", path);
    return true;
  }
  uint64_t archiveSize = static_cast<uint64_t>(end);
  uint32_t length = ReadU32(head);
  if (length > archiveSize - 4) {
    WriteLog("Archive %s: directory larger than the file", path);
    return true;
  }
  std::vector<uint8_t> dir;
  try {
    dir.resize(length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!ReadExactly(h, dir.data(), length)) {
    WriteLog("Archive %s: directory cut off", path);
    return true;
  }
  size_t used = 0;
  if (const char* why = CheckDirectory(dir.data(), length, archiveSize, &used)) {
    WriteLog("Archive %s skipped: %s", path, why);
    return true;
  }
  dir.resize(used);
  for (size_t at = 0; at < used; at += ReadU32(dir.data() + at)) WriteU32(dir.data() + at + 4, static_cast<uint32_t>(number));
  try {
    block->insert(block->end(), dir.begin(), dir.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

BOOL LoadArchiveDirectoryLocked() {
  std::vector<uint8_t> block;
  bool any = false;
  for (int n = 0; n < kMaxArchives; ++n) {
    const char* path = ResolvePath(PATH_ARCHIVE, n);
    OFSTRUCT of;
    INT h = path[0] ? LZOpenFileA(path, &of, OF_READ) : LZERROR_BADINHANDLE;
    if (h < 0) break;
    any = true;
    bool ok = AddArchive(h, n, path, &block);
    LZClose(h);
    if (!ok) return FALSE;
  }
  g_ArchiveDir.clear();
  g_archiveLoaded = false;
  if (!any) return TRUE;  // no game00.dat: looked for again at the next lookup
  try {
    block.resize(block.size() + 20, 0);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  g_ArchiveDir.swap(block);
  g_archiveLoaded = true;
  return TRUE;
}

struct ArchiveHit {
  uint32_t number, offset, size;
};

bool OnDisk(const char* path) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(path, &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The archive entry for a path below the program folder whose file is not on disk.
bool FindInArchives(const char* path, ArchiveHit* hit) {
  char base[MAX_PATH];
  lstrcpynA(base, ResolvePath(PATH_ROOT, ""), MAX_PATH);
  size_t baseLength = std::strlen(base);
  if (baseLength == 0 || std::strlen(path) < baseLength || sys::Cp932CompareNoCase(path, base, baseLength) != 0)
    return false;
  if (OnDisk(path)) return false;
  const char* relative = path + baseLength;

  std::lock_guard<std::mutex> lock(g_archiveMutex);
  if (!g_archiveLoaded) LoadArchiveDirectoryLocked();
  const uint8_t* p = g_ArchiveDir.data();
  size_t left = g_ArchiveDir.size();
  while (left >= 4) {
    uint32_t length = ReadU32(p);
    if (length == 0 || length > left) break;
    if (lstrcmpiA(reinterpret_cast<const char*>(p + kEntryHeader), relative) == 0) {
      *hit = {ReadU32(p + 4), ReadU32(p + 8), ReadU32(p + 12)};
      return true;
    }
    p += length;
    left -= length;
  }
  return false;
}

}  // namespace

void ResetArchiveState() {
  std::lock_guard<std::mutex> lock(g_archiveMutex);
  g_ArchiveDir.clear();
  g_archiveLoaded = false;
}

BOOL LoadArchiveDirectory() {
  std::lock_guard<std::mutex> lock(g_archiveMutex);
  return LoadArchiveDirectoryLocked();
}

BYTE* LoadFile(const char* path, DWORD* sizeOut, int32_t limit) {
  if (!path || !path[0]) return nullptr;
  OFSTRUCT of;
  INT h;
  uint64_t size;
  ArchiveHit hit;
  if (FindInArchives(path, &hit)) {
    h = LZOpenFileA(ResolvePath(PATH_ARCHIVE, static_cast<int>(hit.number)), &of, OF_READ);
    if (h < 0) return nullptr;
    size = hit.size;
    if (hit.offset > 0x7FFFFFFFu || LZSeek(h, static_cast<LONG>(hit.offset), 0) != static_cast<LONG>(hit.offset)) {
      LZClose(h);
      return nullptr;
    }
  } else {
    h = LZOpenFileA(path, &of, OF_READ);
    if (h < 0) return nullptr;
    LONG end = LZSeek(h, 0, 2);
    if (end < 0 || LZSeek(h, 0, 0) != 0) {
      LZClose(h);
      return nullptr;
    }
    size = static_cast<uint64_t>(end);
  }
  if (limit > 0 && size > static_cast<uint64_t>(limit)) size = static_cast<uint64_t>(limit);
  uint64_t blockSize = limit > 0 ? static_cast<uint64_t>(limit) : size;
  BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, static_cast<size_t>(blockSize)));
  if (!block) {
    LZClose(h);
    return nullptr;
  }
  bool ok = ReadExactly(h, block, static_cast<size_t>(size));
  LZClose(h);
  if (!ok) {
    LocalFree(block);
    return nullptr;
  }
  if (sizeOut) *sizeOut = static_cast<DWORD>(size);
  return block;
}

BOOL FileExists(const char* path) {
  if (!path || !path[0]) return FALSE;
  ArchiveHit hit;
  if (FindInArchives(path, &hit)) return TRUE;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(path, &found);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  return TRUE;
}

BOOL WriteWholeFile(const char* path, const void* data, DWORD size) {
  if (!path || !path[0] || (!data && size > 0)) return FALSE;
  char temp[MAX_PATH];
  if (wnsprintfA(temp, MAX_PATH, "%s.tmp", path) < 0) return FALSE;
  HANDLE f = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  BOOL ok = (size == 0 || WriteFile(f, data, size, &written, nullptr)) && written == size;
  ok = ok && FlushFileBuffers(f);
  if (!CloseHandle(f)) ok = FALSE;
  if (ok) ok = MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileA(temp);
  return ok ? TRUE : FALSE;
}

std::string LoadTextFile(const char* path) {
  if (!path || !path[0]) return std::string();
  DWORD size = 0;
  BYTE* data = LoadFile(path, &size, 0);
  if (!data) return std::string();
  std::string text(reinterpret_cast<const char*>(data), size);
  LocalFree(data);
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}
