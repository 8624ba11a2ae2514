// The sdl host under a real X server (Xvfb): quitting, windowed and full screen, ends the process
// with code 0 as a clean run; the game's clipboard reaches the desktop's. Skipped when no X
// server can be started.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <SDL.h>

#include "app_fixture.h"
#include "platform/host/host.h"

extern char** environ;

namespace {

// An Xvfb of our own on a free display, or none (then `display` stays empty).
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end stays open in the server (dup2 onto itself clears close-on-exec).
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    char* argv[] = {const_cast<char*>("Xvfb"),         const_cast<char*>("-displayfd"),
                    const_cast<char*>(fd.c_str()),      const_cast<char*>("-screen"),
                    const_cast<char*>("0"),             const_cast<char*>("1024x768x24"),
                    const_cast<char*>("-nolisten"),     const_cast<char*>("tcp"),
                    nullptr};
    const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!started) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts clients; a server that fails
    // closes the pipe without writing.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string display;

 private:
  pid_t pid_ = 0;
};

void UseServer(const std::string& display) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
}

void Dispatch() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) return;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// A run on the sdl host, as far as the quit: the window and display as the start-up leaves
// them, frames, then the confirmed close and the main loop to its end and the shut-down. The
// process's exit code tells the test how it went.
[[noreturn]] void RunAndQuit(const std::string& display, bool fullScreen) {
  UseServer(display);
  std::unique_ptr<host::Host> h(host::CreateSdlHost());
  if (!h) std::_Exit(10);
  host::SetCurrent(h.get());
  win::ResetForTests();
  Res_RegisterAll();
  g_hInstance = reinterpret_cast<HINSTANCE>(1);
  RegWriteDword("Main", "SafetyQuit", 1);
  g_hWndMain = Main_CreateWindow();
  g_D3D = g_hWndMain ? D3D_Init(g_hWndMain, nullptr) : nullptr;
  if (!g_D3D || D3D_ChangeDisplayMode(fullScreen, 640, 480, 32, 1) < 0) std::_Exit(11);
  g_FullScreen = fullScreen;
  Main_SetDisplayStyle(g_hWndMain, !fullScreen);
  for (int i = 0; i < 10; ++i) {
    Dispatch();
    Main_IdlePass();
  }
  // "Yes" to the question of closing.
  ShowWindow(g_hWndMain, SW_HIDE);
  DestroyWindow(g_hWndMain);
  bool quit = false;
  for (int i = 0; i < 100000 && !quit; ++i) {
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!GetMessageA(&m, nullptr, 0, 0)) quit = true;
      else DispatchMessageA(&m);
    } else {
      Main_IdlePass();
    }
  }
  Main_Shutdown(quit);
  // The host keeps polling until it goes: the window it closed must be gone from SDL (and so
  // from X) by then, not merely hidden.
  for (int i = 0; i < 50; ++i) Dispatch();
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_GetWindowFromID(id)) std::_Exit(14);
  if (RegReadDword("Main", "SafetyQuit") != 0) std::_Exit(12);
  win::ResetForTests();
  host::SetCurrent(nullptr);
  h.reset();
  // Without the exit handlers: the X and D-Bus client libraries keep blocks to the end of the
  // process, which the leak checker would report as ours.
  std::_Exit(quit ? 0 : 13);
}

class SdlQuit : public testing::TestWithParam<bool> {};

TEST_P(SdlQuit, QuittingEndsTheProcessCleanly) {
  XServer x;
  if (x.display.empty()) GTEST_SKIP() << "no X server could be started (Xvfb is installed by scripts/setup)";
  // A fork of this process, so the child uses this server (a re-run would start its own).
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(RunAndQuit(x.display, GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, SdlQuit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "FullScreen" : "Windowed");
                         });

// Text the game copies is on the desktop's clipboard; the game emptying its own clipboard (to put
// a picture there, which stays inside) leaves none of it behind on the desktop.
[[noreturn]] void CopyThenEmpty(const std::string& display) {
  UseServer(display);
  std::unique_ptr<host::Host> h(host::CreateSdlHost());
  if (!h) std::_Exit(10);
  host::SetCurrent(h.get());
  const BYTE text[] = "the log";
  if (!CopyTextToClipboard(nullptr, text, sizeof text - 1)) std::_Exit(11);
  char* got = SDL_GetClipboardText();
  const bool copied = got && std::string(got) == "the log";
  SDL_free(got);
  if (!copied) std::_Exit(12);
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  if (SDL_HasClipboardText()) std::_Exit(13);
  host::SetCurrent(nullptr);
  h.reset();
  std::_Exit(0);  // without the client libraries' exit-time blocks (see RunAndQuit)
}

TEST(SdlDesktop, TheGamesClipboardReachesTheDesktops) {
  XServer x;
  if (x.display.empty()) GTEST_SKIP() << "no X server could be started (Xvfb is installed by scripts/setup)";
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(CopyThenEmpty(x.display), testing::ExitedWithCode(0), "");
}

}  // namespace
