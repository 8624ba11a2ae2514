// Fuzz target: any bytes laid out as a message text, line by line until the text is done, onto
// the message surface. The first byte chooses a face and a speaker (taken from the bytes too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/app_globals.h"
#include "core/log.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "scenario/adventure.h"
#include "testkit/test_window.h"

namespace {

host::HeadlessHost* g_host = nullptr;
IDDSurface* g_page = nullptr;
ISprite g_face;  // only its presence is read by the layout

void Init() {
  char folder[] = "/tmp/quillon-fuzz-layout-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  setenv("QUILLON_GAME_DIR", folder, 1);
  setenv("XDG_CONFIG_HOME", folder, 1);
  g_host = new host::HeadlessHost();
  g_hWndMain = testkit::OpenTestWindow(g_host, 32, false);
  SetLogEnabled(0);
  DD_Init(g_hWndMain, nullptr);
  DD_ChangeDisplayMode(0, 640, 480, 32, 0);
  DD_CreateSurface(MESSAGE_SURFACE_WIDTH, MESSAGE_SURFACE_HEIGHT, DDSCAPS_SYSTEMMEMORY, &g_page);
  if (!g_page) std::abort();
  g_page->SetColorKeyRGB(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_host) Init();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  g_FaceSprite = (mode & 1) ? &g_face : nullptr;
  g_FaceShown = (mode & 2) != 0;
  g_SpeakerName[0] = 0;
  size_t speakerBytes = 0;
  if (mode & 4) {  // a speaker name from the first bytes, up to a zero byte
    const void* nul = std::memchr(data, 0, size);
    speakerBytes = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) + 1 : size;
    std::string name(reinterpret_cast<const char*>(data), speakerBytes - (nul ? 1 : 0));
    DWORD ms = 0;
    OP_Speaker(name.empty() ? "*" : name.c_str(), &ms);
    g_FaceSprite = (mode & 1) ? &g_face : nullptr;
    g_FaceShown = (mode & 2) != 0;
  }
  // The text in a buffer of exactly its bytes, so a read past them is caught.
  std::vector<BYTE> text(data + speakerBytes, data + size);
  g_MessagePos = (mode & 8) ? -1 : static_cast<int32_t>(mode >> 4) - 4;
  uint32_t position = 0;
  const uint32_t n = static_cast<uint32_t>(text.size());
  for (int call = 0; call < 4096; ++call) {
    const uint32_t before = position;
    const BOOL done = LayoutMessageLine(g_page, text.data(), n, &position);
    if (position > n) std::abort();
    if (done) break;
    // Every call but a speaker line moves on, so a text always ends.
    if (position == before && g_MessagePos != 1) {
      if (call > 2) std::abort();
    }
  }
  g_FaceSprite = nullptr;
  return 0;
}
