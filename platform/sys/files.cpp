// File access over host descriptors: CreateFileA and friends, searches, the module file name
// and the current directory. Handles are checked against the live set before use.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/sys/files.h"
#include "platform/sys/text.h"

namespace {

// Provides file handles, path operations and directory searches on top of POSIX calls. A handle is
// the address of a heap object held in one mutex-guarded set: opening registers it, later calls
// look it up by address and kind, and closing removes and deletes it. Names pass through the sys
// path helpers before they reach the host. A search collects its results up front and then hands
// them out one by one.
struct HandleObject {
  enum Kind { kFile, kFind } kind;
  explicit HandleObject(Kind k) : kind(k) {}
  virtual ~HandleObject() = default;
};

// Owns the descriptor: deleting the object closes it, so nothing else may close fd.
struct FileHandle : HandleObject {
  int fd;
  explicit FileHandle(int f) : HandleObject(kFile), fd(f) {}
  ~FileHandle() override { close(fd); }
};

// A snapshot taken when the search starts; next is the index of the entry to return next, so later
// changes in the folder do not show.
struct FindHandle : HandleObject {
  std::vector<WIN32_FIND_DATAA> results;
  size_t next = 0;
  FindHandle() : HandleObject(kFind) {}
};

std::mutex g_handleMutex;
// A handle is dereferenced only after its address is found here, so null or INVALID_HANDLE_VALUE
// ends in ERROR_INVALID_HANDLE.
std::unordered_set<HandleObject*> g_handles;

// Takes the base pointer because Lookup and Unregister cast the handle straight back to
// HandleObject*.
HANDLE Register(HandleObject* h) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  g_handles.insert(h);
  return h;
}

// The object behind a live handle of the given kind, or null (last error set).
HandleObject* Lookup(HANDLE h, HandleObject::Kind kind) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto it = g_handles.find(static_cast<HandleObject*>(h));
  if (it == g_handles.end() || (*it)->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return *it;
}

// The kind must match, so CloseHandle refuses a search handle and FindClose refuses a file handle.
bool Unregister(HANDLE h, HandleObject::Kind kind) {
  HandleObject* obj = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(static_cast<HandleObject*>(h));
    if (it == g_handles.end() || (*it)->kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    obj = *it;
    g_handles.erase(it);
  }
  // Deleted outside the lock, so a slow close does not hold up other handle calls. The virtual
  // destructor picks the right cleanup.
  delete obj;
  return true;
}

// On -1 Lookup has already set the last error, so callers just return.
int FdOf(HANDLE h) {
  HandleObject* o = Lookup(h, HandleObject::kFile);
  return o ? static_cast<FileHandle*>(o)->fd : -1;
}

// Call it right after the failed call, before anything else can overwrite errno.
void FailErrno() { SetLastError(sys::ErrorFromErrno(errno)); }

// Lead bytes of the two-byte characters in code page 932.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Whether the text ends with a separator that is not a trail byte.
bool EndsWithSeparator(const char* s) {
  // Steps by whole characters because a trail byte can equal the backslash: 0x95 0x5C is one
  // character, not a separator.
  const char* last = nullptr;
  for (const char* p = s; *p;) {
    last = p;
    p += (IsLead(static_cast<unsigned char>(*p)) && p[1]) ? 2 : 1;
  }
  return last && (*last == '\\' || *last == '/');
}

FILETIME ToFileTime(const timespec& t) {
  // Unix time 0 becomes 116444736000000000 ticks since 1601.
  uint64_t v = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + t.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// The directory test comes first, so a write-protected folder reports only the directory
// attribute. For files the owner's write bit decides, not whether this process may write.
DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) return FILE_ATTRIBUTE_READONLY;
  return FILE_ATTRIBUTE_NORMAL;
}

// '*' and '?' over UTF-8 text, ASCII letters folded; '?' takes one character.
bool WildMatch(const char* pat, const char* s) {
  auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  // Length of the UTF-8 character at p, cut short at the terminator so a damaged sequence cannot
  // carry the scan past the end.
  auto step = [](const char* p) {
    unsigned char c = static_cast<unsigned char>(*p);
    int n = c < 0x80 ? 1 : (c >= 0xF0 ? 4 : (c >= 0xE0 ? 3 : (c >= 0xC0 ? 2 : 1)));
    for (int i = 1; i < n; ++i)
      if (!p[i]) return i;
    return n;
  };
  while (*pat) {
    if (*pat == '*') {
      while (*pat == '*') ++pat;
      if (!*pat) return true;
      // Tries the rest of the pattern at each character start. For "*.txt" on "a.b.txt" it fails
      // at ".b.txt" and succeeds at ".txt".
      for (const char* t = s; *t; t += step(t))
        if (WildMatch(pat, t)) return true;
      return WildMatch(pat, "");
    }
    if (!*s) return false;
    if (*pat == '?') {
      ++pat;
      s += step(s);
      continue;
    }
    if (fold(static_cast<unsigned char>(*pat)) != fold(static_cast<unsigned char>(*s))) return false;
    ++pat;
    ++s;
  }
  return !*s;
}

// Returns false when the name has no code page 932 form, does not fit MAX_PATH with its
// terminator, or cannot be examined by stat. The searches leave such entries out.
bool FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAA* out) {
  std::string cp;
  if (!sys::Utf8ToCp932(name, &cp) || cp.size() >= MAX_PATH) return false;
  std::string full = folder == "/" ? "/" + name : folder + "/" + name;
  struct stat st;
  if (stat(full.c_str(), &st) != 0) return false;
  // The zero fill also terminates cFileName, as the copy below brings no terminator.
  std::memset(out, 0, sizeof *out);
  out->dwFileAttributes = AttributesOf(st);
  out->ftCreationTime = ToFileTime(st.st_ctim);
  out->ftLastAccessTime = ToFileTime(st.st_atim);
  out->ftLastWriteTime = ToFileTime(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(size);
  std::memcpy(out->cFileName, cp.data(), cp.size());
  return true;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  std::string host;
  if (!sys::HostPathFromDos(name, &host)) return INVALID_HANDLE_VALUE;
  // Keeps the descriptor from being inherited by a program started through exec.
  int flags = O_CLOEXEC;
  bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
  flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // Truncating needs write access, so CREATE_ALWAYS with GENERIC_READ alone is refused before the
  // file is touched.
  if ((flags & O_TRUNC) && !w) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // Noted before open, since afterwards a newly created file looks the same as an old one.
  bool existed = stat(host.c_str(), &st) == 0;
  // open would accept a folder for reading, so folders are turned away here.
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(host.c_str(), flags, 0666);
  if (fd < 0) {
    // A failed CREATE_NEW reports ERROR_FILE_EXISTS, not the ERROR_ALREADY_EXISTS that
    // ErrorFromErrno would give.
    if (errno == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else
      FailErrno();
    return INVALID_HANDLE_VALUE;
  }
  bool reports = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  // A valid handle can come with a nonzero code: CREATE_ALWAYS or OPEN_ALWAYS on an existing file
  // leaves ERROR_ALREADY_EXISTS.
  SetLastError(reports && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return Register(new FileHandle(fd));
}

// Loops until the request is filled, because one read may return less. End of file is a success
// with a short or zero count; an error reports the bytes read so far.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void*) {
  if (read) *read = 0;
  int fd = FdOf(file);
  if (fd < 0) return FALSE;
  if (!buffer && toRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno();
      if (read) *read = done;
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void*) {
  if (written) *written = 0;
  int fd = FdOf(file);
  if (fd < 0) return FALSE;
  if (!buffer && toWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < toWrite) {
    // A short write continues from done; on an error the caller still learns how much was written.
    ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno();
      if (written) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  int fd = FdOf(file);
  if (fd < 0) return FALSE;
  if (fsync(fd) != 0) {
    FailErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE h) { return Unregister(h, HandleObject::kFile) ? TRUE : FALSE; }

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  int fd = FdOf(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    // For a bad handle the last error is already set, and errno would be unrelated.
    if (fd >= 0) FailErrno();
    if (high) *high = 0;
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, so callers need the cleared code to tell a
  // real size from a failure. A size of 5368709120 returns 1073741824 with high 1.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  int fd = FdOf(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) FailErrno();
    return FALSE;
  }
  if (creation) *creation = ToFileTime(st.st_ctim);
  if (lastAccess) *lastAccess = ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method) {
  int fd = FdOf(file);
  if (fd < 0) return INVALID_SET_FILE_POINTER;
  // The halves are joined as unsigned so the low half's sign cannot spill into the high one: high
  // -1 and low -16 give -16. Without distanceHigh the distance is sign-extended.
  int64_t d = distanceHigh
                  ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                         static_cast<uint32_t>(distance))
                  : static_cast<int64_t>(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET
               : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END ? SEEK_END
                                    : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = lseek(fd, static_cast<off_t>(d), whence);
  if (pos < 0) {
    FailErrno();
    return INVALID_SET_FILE_POINTER;
  }
  uint64_t p = static_cast<uint64_t>(pos);
  if (!distanceHigh && (p >> 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(p >> 32);
  // Cleared because a valid low half can equal INVALID_SET_FILE_POINTER.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(p);
}

BOOL SetEndOfFile(HANDLE file) {
  int fd = FdOf(file);
  if (fd < 0) return FALSE;
  // Reads the position without moving it. The file is cut there, or extended with zeros, so
  // callers set the position first.
  off_t pos = lseek(fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(fd, pos) != 0) {
    FailErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  std::string host;
  if (!sys::FindHostPath(name, &host)) return FALSE;
  struct stat st;
  // lstat does not follow links, so a link to a folder is deleted as a link.
  if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    FailErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  std::string src, dst;
  if (!sys::FindHostPath(from, &src)) return FALSE;
  if (!sys::HostPathFromDos(to, &dst)) return FALSE;
  if (src == dst) {
    // The same file under another case: take the new spelling of the last component.
    std::string drive;
    bool rooted;
    std::vector<std::string> comps;
    sys::SplitDosPath(to, &drive, &rooted, &comps);
    std::string utf8;
    if (comps.empty() || !sys::Cp932ToUtf8(comps.back(), &utf8)) return TRUE;
    // With dst "/g/save.dat" and a new name "SAVE.DAT" this gives "/g/SAVE.DAT"; the folder part
    // stays as resolved.
    std::string renamed = dst.substr(0, dst.rfind('/') + 1) + utf8;
    if (renamed != src && rename(src.c_str(), renamed.c_str()) != 0) {
      FailErrno();
      return FALSE;
    }
    return TRUE;
  }
  struct stat st;
  // rename replaces an existing target without asking, so the check has to come before it.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(dst.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(src.c_str(), dst.c_str()) != 0) {
    FailErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, 0); }

BOOL CreateDirectoryA(LPCSTR name, void*) {
  std::string host;
  if (!sys::HostPathFromDos(name, &host)) return FALSE;
  // The umask narrows the mode. An existing name fails with ERROR_ALREADY_EXISTS.
  if (mkdir(host.c_str(), 0777) != 0) {
    FailErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR name) {
  std::string host;
  if (!sys::FindHostPath(name, &host)) return FALSE;
  // rmdir removes only empty folders.
  if (rmdir(host.c_str()) != 0) {
    FailErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  std::string host;
  if (!sys::FindHostPath(name, &host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    FailErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string drive;
  bool rooted = false;
  std::vector<std::string> comps;
  sys::SplitDosPath(pattern, &drive, &rooted, &comps);
  // A pattern without a last component, or one ending in a separator, names nothing to search for.
  if (comps.empty() || EndsWithSeparator(pattern)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The folder: everything before the last component, as written.
  std::string last = comps.back();
  // "data\*.dat" splits into the folder "data\" and the pattern "*.dat"; a bare "*.dat" searches
  // the current folder.
  std::string folderDos = drive + (rooted ? "\\" : "");
  for (size_t i = 0; i + 1 < comps.size(); ++i) folderDos += comps[i] + "\\";
  if (folderDos.empty()) folderDos = ".";
  std::string folder;
  if (!sys::FindHostPath(folderDos.c_str(), &folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string lastUtf8;
  if (!sys::Cp932ToUtf8(last, &lastUtf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  auto* find = new FindHandle;
  // Without wildcards one lookup that ignores case is enough, and at most one result comes back.
  if (lastUtf8.find_first_of("*?") == std::string::npos) {
    std::string onDisk;
    WIN32_FIND_DATAA fd;
    if (lastUtf8 != "." && lastUtf8 != ".." && sys::FindEntryNoCase(folder, lastUtf8, &onDisk) &&
        FillFindData(folder, onDisk, &fd))
      find->results.push_back(fd);
  } else {
    // "*.*" must also find names without a dot, which WildMatch alone would reject.
    if (lastUtf8 == "*.*") lastUtf8 = "*";
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != ".." && WildMatch(lastUtf8.c_str(), n.c_str())) names.push_back(n);
      }
      closedir(d);
    }
    // readdir gives no fixed order; sorting makes the results repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      WIN32_FIND_DATAA fd;
      if (FillFindData(folder, n, &fd)) find->results.push_back(fd);
    }
  }
  if (find->results.empty()) {
    // Not registered yet, so it is deleted directly.
    delete find;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = find->results[0];
  // Entry 0 has just been handed out, so FindNextFileA goes on from 1.
  find->next = 1;
  return Register(find);
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  HandleObject* o = Lookup(h, HandleObject::kFind);
  if (!o || !data) return FALSE;
  auto* find = static_cast<FindHandle*>(o);
  if (find->next >= find->results.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->results[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE h) { return Unregister(h, HandleObject::kFind) ? TRUE : FALSE; }

DWORD GetModuleFileNameA(HMODULE, LPSTR out, DWORD size) {
  // Used when the link to the executable cannot be read or its name has no code page 932 form.
  std::string name = "quillon";
  char buf[PATH_MAX];
  // readlink writes no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    const char* slash = std::strrchr(buf, '/');
    std::string base = slash ? slash + 1 : buf;
    std::string cp;
    if (!base.empty() && sys::Utf8ToCp932(base, &cp)) name = cp;
  }
  std::string full = sys::ProgramFolderDos() + "\\" + name;
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path exactly as long as the buffer is cut too, as the terminator needs a byte. Returning
  // size signals the cut.
  if (full.size() >= size) {
    size_t keep = sys::Cp932PrefixLength(full.data(), full.size(), size - 1);
    std::memcpy(out, full.data(), keep);
    out[keep] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, full.c_str(), full.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(full.size());
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR out) {
  char buf[PATH_MAX];
  std::string dos;
  if (!getcwd(buf, sizeof buf) || !sys::DosPathFromHost(buf, &dos)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Too small a buffer returns the size needed with the terminator, success the length without it:
  // a 4-character path gives 5 or 4.
  if (!out || dos.size() >= size) return static_cast<DWORD>(dos.size() + 1);
  std::memcpy(out, dos.c_str(), dos.size() + 1);
  return static_cast<DWORD>(dos.size());
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  std::string host;
  if (!sys::FindHostPath(name, &host)) return FALSE;
  // The current directory belongs to the whole process, so this changes relative paths for all
  // threads.
  if (chdir(host.c_str()) != 0) {
    FailErrno();
    return FALSE;
  }
  return TRUE;
}
