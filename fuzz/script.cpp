// Fuzz target: bytes run as a scenario script for some frames. The first byte chooses whether the
// bytes are the whole file (started at its first label) or code behind a directory of one label;
// the frame times come from the input. Open menus are closed between frames so the script goes on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "platform/sys/files.h"
#include "scenario/adventure_state.h"
#include "scenario/script.h"
#include "testkit/test_window.h"
#include "ui/menu.h"

namespace {

host::HeadlessHost* g_host = nullptr;
std::string g_scriptFile;

void Init() {
  char folder[] = "/tmp/quillon-fuzz-script-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  setenv("QUILLON_GAME_DIR", folder, 1);
  setenv("XDG_CONFIG_HOME", folder, 1);
  std::string dir = std::string(folder) + "/script";
  mkdir(dir.c_str(), 0700);
  g_scriptFile = dir + "/fuzz.scr";
  g_host = new host::HeadlessHost();
  g_hWndMain = testkit::OpenTestWindow(g_host, 32, false);
  SetLogEnabled(0);
  DD_Init(g_hWndMain, nullptr);
  DD_ChangeDisplayMode(0, 640, 480, 32, 0);
}

void CloseMenus() {
  if (g_MessageMenu) IMenu::Delete(g_MessageMenu);
  g_MessageMenu = nullptr;
  if (g_ScriptMenu) IMenu::Delete(g_ScriptMenu);
  g_ScriptMenu = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_host) Init();
  if (size < 2) return 0;
  std::vector<uint8_t> file;
  std::string label = "s";
  if (data[0] & 1) {
    file.assign(data + 1, data + size);
    const uint8_t* nul = file.size() > 4 ? static_cast<const uint8_t*>(std::memchr(file.data() + 4, 0, file.size() - 4)) : nullptr;
    if (nul) label.assign(reinterpret_cast<const char*>(file.data() + 4), nul - (file.data() + 4));
  } else {
    const uint8_t head[] = {'B', 'S', 'F', '1', 's', 0, 11, 0, 0, 0, 0};
    file.assign(head, head + sizeof head);
    file.insert(file.end(), data + 1, data + size);
  }
  std::ofstream(g_scriptFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  for (WORD& v : g_ScriptVars) v = 0;
  g_GameMode = 1;
  ExecScript(ResolvePath(PATH_SCRIPT, "fuzz"), label.c_str());
  for (size_t i = 0; i < 12 && g_ScriptDepth > 0; ++i) {
    g_ModalCount = 0;
    g_ShatterTask = nullptr;
    g_GameMode = 1;
    ScriptRun(data[i % size] * 4u);
    CloseMenus();
  }
  ResetScriptEngine();
  CloseMenus();
  ReleaseAllSprites();
  return 0;
}
