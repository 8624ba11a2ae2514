// Choosing the process's host.
#include "platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host/headless.h"

namespace host {

Host* CreateSdlHost();  // sdl_host.cpp; null when no display can be opened

namespace {
Host* g_current = nullptr;
std::unique_ptr<Host> g_owned;
}  // namespace

Host* Current() {
  if (g_current) return g_current;
  g_owned.reset();  // after SetCurrent(nullptr) the environment chooses afresh
  const char* kind = std::getenv("QUILLON_HOST");
  if (!kind || std::strcmp(kind, "headless") != 0) g_owned.reset(CreateSdlHost());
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

}  // namespace host
