// quillon-sample FOLDER: writes the sample game into FOLDER (see sample/sample.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_globals.h"
#include "media/d3d_state.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/win/win.h"
#include "res/resources.h"
#include "sample/sample.h"
#include "testkit/testdir.h"
#include "testkit/viewer_window.h"

namespace {

std::string g_Work;  // the generator's own temporary tree: the program folder and a config home

}  // namespace

// The testkit's writers put their files into the program folder: here the temporary one.
namespace testkit {
std::string TestDir() { return g_Work; }
std::string GameDir() { return g_Work + "/game"; }
std::string ConfigDir() { return g_Work + "/config"; }
}  // namespace testkit

int main(int argc, char** argv) {
  if (argc != 2 || !argv[1][0]) {
    std::fprintf(stderr, "usage: quillon-sample FOLDER\n");
    return 2;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string folder = fs::absolute(argv[1], ec).lexically_normal().string();
  char work[] = "/tmp/quillon-sample.XXXXXX";
  if (ec || !mkdtemp(work)) {
    std::fprintf(stderr, "quillon-sample: cannot make a temporary folder\n");
    return 1;
  }
  g_Work = work;
  fs::create_directories(testkit::GameDir(), ec);
  fs::create_directories(testkit::ConfigDir(), ec);
  setenv("QUILLON_GAME_DIR", testkit::GameDir().c_str(), 1);
  setenv("XDG_CONFIG_HOME", testkit::ConfigDir().c_str(), 1);

  // The figures' edge maps are made by the surface library, which needs a display.
  static host::HeadlessHost headless;
  host::SetCurrent(&headless);
  headless.SetDesktopMode(1024, 768, 32);
  g_hInstance = reinterpret_cast<HINSTANCE>(1);
  Res_RegisterAll();
  bool ok = testkit::OpenViewerWindow("QuillonSample", "Quillon sample") && (g_D3D = D3D_Init(g_hWndMain, nullptr)) &&
            D3D_ChangeDisplayMode(0, 640, 480, 32, 1) >= 0;
  if (!ok) std::fprintf(stderr, "quillon-sample: no display for the pictures\n");
  ok = ok && sample::WriteSampleGame(folder);
  fs::remove_all(g_Work, ec);
  if (ok) std::printf("quillon-sample: the sample game is in %s\n", folder.c_str());
  std::fflush(stdout);
  std::_Exit(ok ? 0 : 1);  // nothing of the display needs closing before the process ends
}
