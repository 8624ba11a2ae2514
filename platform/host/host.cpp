// Choosing the process's host.
#include "platform/host/host.h"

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
  const char* kind = std::getenv("QUILLON_HOST");
  if (!kind || std::strcmp(kind, "headless") != 0) g_owned.reset(CreateSdlHost());
  if (!g_owned) g_owned = std::make_unique<HeadlessHost>();
  g_current = g_owned.get();
  return g_current;
}

void SetCurrent(Host* h) { g_current = h; }

}  // namespace host
