// Choosing the process's host.
#include "platform/host/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host/headless.h"

namespace host {

Host* CreateSdlHost();      // sdl_host.cpp; null when no display can be opened
const char* SdlHostError();  // why the last CreateSdlHost failed

namespace {
Host* g_current = nullptr;
std::unique_ptr<Host> g_owned;
}  // namespace

Host* Current() {
  if (g_current) return g_current;
  g_owned.reset();  // after SetCurrent(nullptr) the environment chooses afresh
  const char* kind = std::getenv("QUILLON_HOST");
  const bool headless = kind && std::strcmp(kind, "headless") == 0;
  if (kind && *kind && !headless && std::strcmp(kind, "sdl") != 0) {
    std::fprintf(stderr,
                 "quillon: QUILLON_HOST=%s names no host: use sdl (a window on the desktop, the default) "
                 "or headless (no window, for scripted runs)\n",
                 kind);
    std::exit(2);
  }
  if (!headless) {
    g_owned.reset(CreateSdlHost());
    if (!g_owned) {
      // Never a silent run without a window: a player would wait for it for ever.
      const char* display = std::getenv("DISPLAY");
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      if ((!display || !*display) && (!wayland || !*wayland))
        std::fprintf(stderr,
                     "quillon: no window can be opened: DISPLAY is not set. Run it on a desktop (or set "
                     "DISPLAY), or set QUILLON_HOST=headless for a run without a window.\n");
      else
        std::fprintf(stderr,
                     "quillon: no window can be opened on DISPLAY=%s: %s. Set QUILLON_HOST=headless for a "
                     "run without a window.\n",
                     display && *display ? display : wayland, SdlHostError());
      std::exit(1);
    }
  }
  if (!g_owned) {
    auto headless = std::make_unique<HeadlessHost>();
    // A scripted run: the drive file is the run's whole input, so a bad one ends it at once.
    const char* drive = std::getenv("QUILLON_DRIVE");
    if (drive && *drive) {
      std::string error;
      if (!headless->LoadDriveFile(drive, &error)) {
        std::fprintf(stderr, "QUILLON_DRIVE: %s\n", error.c_str());
        std::exit(2);
      }
    }
    g_owned = std::move(headless);
  }
  g_current = g_owned.get();
  return g_current;
}

void SetCurrent(Host* h) { g_current = h; }

void FitOnDisplays(const DisplayRect* displays, int count, int w, int h, bool known, int* x, int* y) {
  if (count <= 0) return;
  int best = -1;
  long long bestArea = 0;
  for (int i = 0; known && i < count; ++i) {
    const DisplayRect& d = displays[i];
    long long ow = std::min(*x + w, d.x + d.width) - std::max(*x, d.x);
    long long oh = std::min(*y + h, d.y + d.height) - std::max(*y, d.y);
    if (ow > 0 && oh > 0 && ow * oh > bestArea) best = i, bestArea = ow * oh;
  }
  if (best < 0) {
    const DisplayRect& d = displays[0];
    *x = d.x + (d.width - w) / 2;
    *y = d.y + (d.height - h) / 2;
    return;
  }
  // Whole on that display; a frame larger than it keeps its top-left corner on it.
  const DisplayRect& d = displays[best];
  *x = std::max(d.x, std::min(*x, d.x + d.width - w));
  *y = std::max(d.y, std::min(*y, d.y + d.height - h));
}

}  // namespace host
