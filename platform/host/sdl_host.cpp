// The SDL host for players: a real window, real time, real audio.
#include "platform/host/host.h"

namespace host {

// Not yet built: callers fall back to the headless host.
Host* CreateSdlHost() { return nullptr; }

}  // namespace host
