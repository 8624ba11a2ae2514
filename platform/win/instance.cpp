// The single-instance check: a top-level window of a class and title holds an flock on a file
// named from both in the registry store's folder. The kernel drops the lock when the process
// ends, so a crashed run leaves none, and a test with its own XDG_CONFIG_HOME is alone.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/sys/registry.h"
#include "platform/win/internal.h"

namespace win {

namespace {

std::map<HWND, int> g_locks;  // window -> open lock file

// Class and title become a safe file name: letters and digits stay, other bytes are %XX.
std::string LockName(const char* cls, const char* title) {
  std::string name = "instance-";
  auto add = [&](const char* s) {
    static const char* hex = "0123456789ABCDEF";
    for (; s && *s; ++s) {
      unsigned char c = (unsigned char)*s;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        name += (char)c;
      } else {
        name += '%';
        name += hex[c >> 4];
        name += hex[c & 15];
      }
    }
  };
  add(cls);
  name += '-';
  add(title);
  if (name.size() > 200) name.resize(200);
  return name + ".lock";
}

// The lock lives in the registry store's folder (made when missing). Where that cannot be
// written the check must not fail open (two copies would share one store): the lock moves to
// the user's runtime folder, or to /tmp under a name with the user's id, owned by the user.
int OpenLock(const char* cls, const char* title) {
  const std::string name = LockName(cls, title);
  std::string folder = sys::RegistryFolder(sys::kProductKey);
  if (!folder.empty()) {
    int fd = open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return fd;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path = runtime && runtime[0] == '/' ? std::string(runtime) + "/quillon-" + name
                                                  : "/tmp/quillon-" + std::to_string(getuid()) + "-" + name;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool NameEqNoCase(const std::string& a, const char* b) {
  if (!b) return false;
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = (char)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (char)(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// A window of another process: FindWindowA's answer when the lock is held elsewhere. Every
// other call treats it as a stale handle.
const HWND kForeignWindow = (HWND)(uintptr_t)0x0000FFF0;

void TakeInstanceLock(Window* w) {
  if (w->parent || w->text.empty() || w->isDialog || w->cls->name == "#32770") return;
  int fd = OpenLock(w->cls->name.c_str(), w->text.c_str());
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  g_locks[w->handle] = fd;
}

void DropInstanceLock(Window* w) {
  auto it = g_locks.find(w->handle);
  if (it == g_locks.end()) return;
  close(it->second);
  g_locks.erase(it);
}

void ResetInstanceLocks() {
  for (auto& [h, fd] : g_locks) close(fd);
  g_locks.clear();
}

}  // namespace win

using namespace win;

HWND FindWindowA(LPCSTR className, LPCSTR title) {
  for (Window* t : TopLevels()) {
    if (t->dead) continue;
    if (className && !NameEqNoCase(t->cls->name, className)) continue;
    if (title && t->text != title) continue;
    return t->handle;
  }
  if (!className || !title) return nullptr;
  int fd = OpenLock(className, title);
  if (fd < 0) return nullptr;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);  // closing drops the lock we may just have taken
  return held ? kForeignWindow : nullptr;
}
