// ResolvePath and the program folder. The ring of result buffers is per thread, so the music
// streamer and the main thread never overwrite each other's results.
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/files.h"
#include "platform/sys/text.h"

namespace {

// ResolvePathV looks a row up by kind number. `named` decides which variadic argument it fetches,
// so it must agree with `format`: true goes with %s, false with %d.
struct PathKindRow {
  bool dataRoot;  // a missing file is taken from below the data root
  bool named;     // the argument is a name (else a number)
  const char* format;
};

// Row order is the numbering of the kinds. Kind 1 with the number 3 gives "game03.dat". A row
// missing at the end would be zero-filled, leaving a null format.
const PathKindRow kPathKinds[PATH_KIND_COUNT] = {
    {true, true, "%s"},
    {true, false, "game%02d.dat"},
    {false, true, "data\\%s"},
    {false, true, "sprite\\%s"},
    {false, true, "bmp\\%s.bmp"},
    {false, true, "script\\%s.scr"},
    {true, false, "music\\bgm%02da.wav"},
    {false, true, "sound\\%s.wav"},
    {true, true, "movie\\%s.avi"},
    {true, false, "save\\save%02d.dat"},
    {false, true, "bmp\\%s.ant"},
    {false, true, "voice\\%s.mp3"},
    {false, true, "map\\%s.map"},
    {false, true, "texture\\%s"},
    {false, true, "model\\%s"},
    {false, true, "voice\\%s.mp3"},
};

// A result survives the same thread's next 31 calls to ResolvePath or ResolveWritePath; the 32nd
// reuses its buffer. Copy a path that must last longer, or that must outlive its thread.
constexpr int kRingSize = 32;

thread_local char t_pathRing[kRingSize][MAX_PATH];
thread_local int t_pathRingIndex = 0;

// Guards the three variables below. It is not recursive, so the functions with Locked in their
// name expect it held and must not call anything that takes it again.
std::mutex g_folderMutex;
bool g_foldersKnown = false;
char g_ExeDir[MAX_PATH];
char g_DataRoot[MAX_PATH];

void SetDataRootLocked(const char* root);

// QUILLON_DATA_DIR, the player's data root, as the program sees it ("" when unset or when its
// name has no form the program can use, which is logged).
std::string DataRootSetting() {
  const char* env = std::getenv("QUILLON_DATA_DIR");
  if (!env || !*env) return "";
  std::string host = env;
  if (host[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return "";
    // A relative setting is fixed against the working directory at the time of the lookup: "data"
    // under /work becomes "/work/data".
    host = std::string(cwd) + "/" + host;
  }
  char real[4096];
  // realpath fails for a folder that does not exist; the unresolved absolute name is then kept.
  if (realpath(host.c_str(), real)) host = real;
  std::string dos;
  if (!sys::DosPathFromHost(host, &dos)) {
    sys::Log("QUILLON_DATA_DIR %s has a name without a CP932 form; not used", env);
    return "";
  }
  return dos;
}

// Computes both folders on first need. For C:\game\app.exe, g_ExeDir is "C:\game" without a final
// backslash and g_DataRoot "C:\game\" with one, because ResolvePathV joins the root and the file
// text directly.
void EnsureFoldersLocked() {
  if (g_foldersKnown) return;
  char module[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
  // A length of MAX_PATH means the name was cut off, so it is treated like a failure and the
  // folder becomes empty.
  if (n == 0 || n >= MAX_PATH) module[0] = 0;
  // Cut at the last backslash, stepping back by characters: a trail byte 0x5C is no separator.
  char* end = module + std::strlen(module);
  char* p = end;
  while (p > module) {
    p = CharPrevA(module, p);
    if (*p == '\\') break;
  }
  *p = 0;
  lstrcpynA(g_ExeDir, module, MAX_PATH);
  if (std::strlen(g_ExeDir) + 1 < MAX_PATH) {
    std::strcpy(g_DataRoot, g_ExeDir);
    std::strcat(g_DataRoot, "\\");
  } else {
    g_DataRoot[0] = 0;
  }
  std::string setting = DataRootSetting();
  // Replaces the default root set above. The Locked form is needed since the mutex is already held
  // here.
  if (!setting.empty()) SetDataRootLocked(setting.c_str());
  g_foldersKnown = true;
}

// Copies the folders out under the lock, for a thread that formats with them.
void ReadFolders(char* exeDir, char* dataRoot) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  EnsureFoldersLocked();
  if (exeDir) std::memcpy(exeDir, g_ExeDir, MAX_PATH);
  if (dataRoot) std::memcpy(dataRoot, g_DataRoot, MAX_PATH);
}

// A path with a drive letter is taken as it is; another is put below exeDir. A negative count
// means the text did not fit, and dest is left empty rather than cut short.
BOOL MakeExePathWith(char* dest, const char* path, const char* exeDir) {
  int n;
  if (path[0] && path[1] == ':')
    n = wnsprintfA(dest, MAX_PATH, "%s", path);
  else
    n = wnsprintfA(dest, MAX_PATH, "%s\\%s", exeDir, path);
  if (n < 0) {
    dest[0] = 0;
    return FALSE;
  }
  return TRUE;
}

// Steps back by a whole character, so a double-byte character whose trail byte is 0x5C does not
// count as a backslash.
bool EndsWithBackslash(const char* s) {
  const char* end = s + std::strlen(s);
  if (end == s) return false;
  const char* last = CharPrevA(s, end);
  return *last == '\\' && last + 1 == end;
}

}  // namespace

const char* GetExeDir() {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  EnsureFoldersLocked();
  return g_ExeDir;
}

void SetDataRoot(const char* root) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  // Must come first: otherwise the first later lookup would overwrite the caller's root with the
  // default or the environment's.
  EnsureFoldersLocked();
  SetDataRootLocked(root);
}

namespace {

// A null or empty root leaves g_DataRoot empty, which turns the fallback in ResolvePathV off.
void SetDataRootLocked(const char* root) {
  g_DataRoot[0] = 0;
  if (!root || !root[0]) return;
  int n = EndsWithBackslash(root) ? wnsprintfA(g_DataRoot, MAX_PATH, "%s", root)
                                  : wnsprintfA(g_DataRoot, MAX_PATH, "%s\\", root);
  if (n < 0) {
    g_DataRoot[0] = 0;
    sys::Log("Data root too long: %s", root);
  }
}

}  // namespace

char* MakeExePath(char* dest, const char* path) {
  char exeDir[MAX_PATH];
  ReadFolders(exeDir, nullptr);
  MakeExePathWith(dest, path ? path : "", exeDir);
  return dest;
}

namespace {

// Failure gives an empty string, not null. The path beside the program is built first; the data
// root is tried when the caller allows it, the row has dataRoot set and nothing is found there.
const char* ResolvePathV(int kind, bool fallBack, va_list args) {
  char* buffer = t_pathRing[t_pathRingIndex];
  t_pathRingIndex = (t_pathRingIndex + 1) % kRingSize;
  buffer[0] = 0;
  // Checked before the argument is read, because the row tells its type.
  if (kind < 0 || kind >= PATH_KIND_COUNT) return buffer;
  const PathKindRow& row = kPathKinds[kind];

  const char* name = nullptr;
  int number = 0;
  if (row.named)
    name = va_arg(args, const char*);
  else
    number = va_arg(args, int);

  char text[MAX_PATH];
  int n;
  if (row.named) {
    if (!name) name = "";
    // Data names stay below the folder of their kind.
    if (!sys::NormalizeRelativeName(name, nullptr)) {
      WriteLog("Refused data file name: %s", name);
      return buffer;
    }
    n = wnsprintfA(text, MAX_PATH, row.format, name);
  } else {
    n = wnsprintfA(text, MAX_PATH, row.format, number);
  }
  char exeDir[MAX_PATH], dataRoot[MAX_PATH];
  ReadFolders(exeDir, dataRoot);
  if (n < 0 || !MakeExePathWith(buffer, text, exeDir)) {
    WriteLog("Data file path too long: %s", row.named ? name : row.format);
    buffer[0] = 0;
    return buffer;
  }
  // A path ending in a backslash names a folder, which FindFirstFileA cannot look up in that form.
  if (!fallBack || !row.dataRoot || EndsWithBackslash(buffer)) return buffer;

  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(buffer, &found);
  if (h != INVALID_HANDLE_VALUE) {
    FindClose(h);
    return buffer;
  }
  if (!dataRoot[0]) {
    buffer[0] = 0;
    return buffer;
  }
  char rooted[MAX_PATH];
  // With the root "D:\data\", "game03.dat" becomes "D:\data\game03.dat", whose drive letter makes
  // MakeExePathWith keep it whole. This second path is returned without a check that the file
  // exists.
  if (wnsprintfA(rooted, MAX_PATH, "%s%s", dataRoot, text) < 0 || !MakeExePathWith(buffer, rooted, exeDir)) {
    WriteLog("Data file path too long: %s", row.named ? name : row.format);
    buffer[0] = 0;
  }
  return buffer;
}

}  // namespace

const char* ResolvePath(int kind, ...) {
  va_list args;
  va_start(args, kind);
  const char* path = ResolvePathV(kind, true, args);
  va_end(args);
  return path;
}

// Skips the existence test, so a file about to be created gets its path beside the program and is
// not redirected to the data root.
const char* ResolveWritePath(int kind, ...) {
  va_list args;
  va_start(args, kind);
  const char* path = ResolvePathV(kind, false, args);
  va_end(args);
  return path;
}

void ResetArchiveState();  // loadfile.cpp

void ResetFileState() {
  {
    // The inner block releases the lock before ResetArchiveState runs. Clearing the flag also
    // drops a root given to SetDataRoot at the next lookup.
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_foldersKnown = false;
  }
  ResetArchiveState();
}
