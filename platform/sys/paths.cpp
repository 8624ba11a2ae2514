// The virtual drive C: over the host's "/": splitting CP932 paths, converting components and
// finding them on disk without regard to ASCII case.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sys/files.h"
#include "platform/sys/text.h"

namespace {

// First byte of a two-byte CP932 character. The gap from 0xA0 to 0xDF is left out because
// half-width katakana there are single bytes.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string CurrentDirHost() {
  char buf[PATH_MAX];
  // Without a readable current directory, relative paths resolve from the root.
  if (!getcwd(buf, sizeof buf)) return "/";
  return buf;
}

// Host path components of an absolute host path.
void SplitHost(const std::string& path, std::vector<std::string>* out) {
  out->clear();
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    if (j > i) {
      std::string c = path.substr(i, j - i);
      if (c == "..") {
        // ".." at the root stays at the root. The step is purely textual, so a symbolic link
        // before it is not followed.
        if (!out->empty()) out->pop_back();
      } else if (c != ".") {
        out->push_back(c);
      }
    }
    i = j;
  }
}

std::string JoinHost(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string r;
  for (const std::string& p : parts) {
    r += '/';
    r += p;
  }
  return r;
}

// Turns a DOS path into a host path, swapping each component for its on-disk spelling while the
// path still exists. From /srv/game, "DATA\a.txt" becomes /srv/game/Data/A.TXT if those are the
// names on disk. A missing component keeps the caller's spelling, and allExist tells the two
// outcomes apart.
bool Resolve(const char* dosPath, std::string* hostOut, bool* allExist) {
  if (!dosPath || !hostOut) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string drive;
  bool rooted = false;
  std::vector<std::string> comps;
  sys::SplitDosPath(dosPath, &drive, &rooted, &comps);
  if (!drive.empty() && drive != "C:" && drive != "c:") {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::vector<std::string> parts;
  // "C:name" counts as relative to the current directory, just like "name"; only a separator after
  // the drive starts at the root.
  if (!rooted) SplitHost(CurrentDirHost(), &parts);
  bool exist = true;  // every component so far is on disk
  for (const std::string& c : comps) {
    if (c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      // Back above a component that was missing: the folder reached may exist again.
      struct stat st;
      exist = stat(JoinHost(parts).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      continue;
    }
    std::string utf8;
    // A NUL inside a component would cut the path short in the C calls that use it later.
    if (!sys::Cp932ToUtf8(c, &utf8) || utf8.empty() || utf8.find('\0') != std::string::npos) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    // Once a component is missing, nothing below it can exist, so the folder searches stop.
    if (exist) {
      std::string onDisk;
      if (sys::FindEntryNoCase(JoinHost(parts), utf8, &onDisk))
        utf8 = onDisk;
      else
        exist = false;
    }
    parts.push_back(utf8);
  }
  std::string host = JoinHost(parts);
  // PATH_MAX includes the terminating NUL, hence >= and not >.
  if (host.size() >= PATH_MAX) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  *hostOut = host;
  if (allExist) *allExist = exist;
  return true;
}

}  // namespace

namespace sys {

// Splits without interpreting: "." and ".." come out as ordinary components, and repeated or
// trailing separators add none. A null path gives empty results.
void SplitDosPath(const char* dosPath, std::string* drive, bool* rooted,
                  std::vector<std::string>* components) {
  drive->clear();
  *rooted = false;
  components->clear();
  if (!dosPath) return;
  const char* p = dosPath;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
    drive->assign(p, 2);
    p += 2;
  }
  if (IsSep(*p)) *rooted = true;
  std::string cur;
  while (*p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // A lead byte right before the terminator is taken alone; taking two bytes would step past the
    // end.
    if (IsLead(c) && p[1]) {
      cur.append(p, 2);  // a trail byte 0x5C stays part of its character
      p += 2;
      continue;
    }
    if (IsSep(*p)) {
      if (!cur.empty()) components->push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
    ++p;
  }
  if (!cur.empty()) components->push_back(cur);
}

// Resolves "." and ".." inside a relative name: "a\.\b\..\c" gives "a\c". Names with a drive, a
// leading separator or a ".." that climbs above the start are refused; an empty name succeeds with
// an empty result.
bool NormalizeRelativeName(const char* name, std::string* out) {
  std::string drive;
  bool rooted = false;
  std::vector<std::string> comps;
  SplitDosPath(name, &drive, &rooted, &comps);
  if (!drive.empty() || rooted) return false;
  std::vector<std::string> kept;
  for (const std::string& c : comps) {
    if (c == ".") continue;
    if (c == "..") {
      if (kept.empty()) return false;
      kept.pop_back();
      continue;
    }
    kept.push_back(c);
  }
  std::string r;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) r += '\\';
    r += kept[i];
  }
  if (out) *out = r;
  return true;
}

// Tries the exact spelling first, which saves reading the folder and lets it win over names
// differing only in case.
bool FindEntryNoCase(const std::string& hostFolder, const std::string& utf8Name,
                     std::string* onDisk) {
  if (utf8Name.empty() || utf8Name == "." || utf8Name == "..") return false;
  std::string exact = hostFolder == "/" ? "/" + utf8Name : hostFolder + "/" + utf8Name;
  struct stat st;
  // lstat looks at the entry itself, so a link with a missing target still counts as found.
  if (lstat(exact.c_str(), &st) == 0) {
    if (onDisk) *onDisk = utf8Name;
    return true;
  }
  DIR* d = opendir(hostFolder.c_str());
  if (!d) return false;
  bool found = false;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // readdir has no fixed order; taking the smallest name by bytes makes the choice among "A.txt"
    // and "a.TXT" repeatable.
    if (Utf8EqualNoCase(n, utf8Name) && (!found || n < best)) {
      best = n;
      found = true;
    }
  }
  closedir(d);
  if (found && onDisk) *onDisk = best;
  return found;
}

// Succeeds for paths that do not exist yet, which makes it usable for naming a file to create.
bool HostPathFromDos(const char* dosPath, std::string* hostOut) {
  return Resolve(dosPath, hostOut, nullptr);
}

bool FindHostPath(const char* dosPath, std::string* hostOut) {
  bool exist = false;
  std::string host;
  if (!Resolve(dosPath, &host, &exist)) return false;
  if (!exist) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  *hostOut = host;
  return true;
}

// Fails if a component has no CP932 form. The root has no components and needs its backslash added
// separately.
bool DosPathFromHost(const std::string& hostPath, std::string* dosOut) {
  std::vector<std::string> parts;
  if (!hostPath.empty() && hostPath[0] == '/')
    SplitHost(hostPath, &parts);
  else
    SplitHost(CurrentDirHost() + "/" + hostPath, &parts);
  std::string r = "C:";
  for (const std::string& p : parts) {
    std::string c;
    if (!Utf8ToCp932(p, &c)) return false;
    r += '\\';
    r += c;
  }
  if (parts.empty()) r += '\\';
  *dosOut = r;
  return true;
}

std::string ProgramFolderHost() {
  std::string dir;
  const char* env = std::getenv("QUILLON_GAME_DIR");
  if (env && *env) {
    dir = env;
  } else {
    char buf[PATH_MAX];
    // readlink does not terminate its result, so one byte is held back for the NUL.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      buf[n] = '\0';
      dir = buf;
      size_t slash = dir.rfind('/');
      dir = slash == 0 ? "/" : dir.substr(0, slash);
    } else {
      dir = CurrentDirHost();
    }
  }
  if (dir[0] != '/') dir = CurrentDirHost() + "/" + dir;
  char real[PATH_MAX];
  // realpath needs the folder to exist; otherwise the path is only tidied as text.
  if (realpath(dir.c_str(), real)) return real;
  std::vector<std::string> parts;
  SplitHost(dir, &parts);
  return JoinHost(parts);
}

std::string ProgramFolderDos() {
  std::string dos;
  std::string host = ProgramFolderHost();
  if (!DosPathFromHost(host, &dos)) {
    Log("program folder %s has a name without a CP932 form; using C:\\", host.c_str());
    return "C:";
  }
  // A bare "C:" passed to Resolve would mean the current directory, so that backslash is
  // essential.
  if (dos.size() == 3) dos.pop_back();  // "C:\" becomes "C:": callers add the backslash
  return dos;
}

}  // namespace sys
