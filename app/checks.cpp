// Before the start-up: the folders a run needs. A missing game or data folder ends the run; a
// game folder or settings store that cannot be written is said once, and the run goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "core/messages.h"
#include "platform/host/host.h"
#include "platform/sys/files.h"
#include "platform/sys/registry.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a file can be made in the folder (a read-only mount stops root too).
bool CanWriteIn(const std::string& folder) {
  std::string probe = folder + "/.quillon-probe-XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

}  // namespace

void Main_Tell(const char* text, UINT icon) {
  std::fprintf(stderr, "quillon: %s\n", text);
  std::fflush(stderr);
  // A box only where a player looks at a window; scripted runs read standard error.
  host::Host* h = host::Current();
  if (h && std::string(h->Name()) == "sdl") MessageBoxA(nullptr, text, g_WindowTitle, MB_OK | icon);
}

int Main_CheckFolders() {
  char text[1024];
  const char* game = std::getenv("QUILLON_GAME_DIR");
  if (game && *game && !IsFolder(game)) {
    std::snprintf(text, sizeof text, "The game folder %s (QUILLON_GAME_DIR) does not exist.", game);
    Main_Tell(text, MB_ICONSTOP);
    return 1;
  }
  const char* data = std::getenv("QUILLON_DATA_DIR");
  if (data && *data && !IsFolder(data)) {
    std::snprintf(text, sizeof text, "The data folder %s (QUILLON_DATA_DIR) does not exist.", data);
    Main_Tell(text, MB_ICONSTOP);
    return 1;
  }
  const std::string folder = sys::ProgramFolderHost();
  if (!CanWriteIn(folder)) {
    std::snprintf(text, sizeof text, "The log cannot be written: the game folder %s is not writable.",
                  folder.c_str());
    Main_Tell(text, MB_ICONEXCLAMATION);
  }
  std::string store;
  if (!sys::RegistryCanSave(&store)) {
    // The settings layer has said so on standard error already.
    std::snprintf(text, sizeof text, "The settings cannot be saved in %s.", store.c_str());
    host::Host* h = host::Current();
    if (h && std::string(h->Name()) == "sdl") MessageBoxA(nullptr, text, g_WindowTitle, MB_OK | MB_ICONEXCLAMATION);
  }
  return 0;
}
