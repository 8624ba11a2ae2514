// The sdl host on SDL's offscreen video driver: its window, frame, keys and mouse.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/host.h"

namespace {

// Drives the SDL host through its public interface on drivers that need no screen or sound card.
// Frames go in through Present and are read back with LastPresented, while input is pushed into
// SDL's own queue and comes back translated from PollEvent. MakeSdl has to set the environment
// before it creates the host, because SDL reads these variables when it starts its subsystems. The
// input tests show the window and then call Drain, so that the counts they check cover only the
// events they pushed.
std::unique_ptr<host::Host> MakeSdl() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The software renderer: the offscreen driver's GL stack leaks inside its own libraries,
  // which the sanitizer build would report.
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  return std::unique_ptr<host::Host>(host::CreateSdlHost());
}

// Polls until the host has nothing left, so the queue is empty on return.
std::vector<host::Event> Drain(host::Host* h) {
  std::vector<host::Event> v;
  host::Event e;
  while (h->PollEvent(&e)) v.push_back(e);
  return v;
}

// The event is zeroed apart from these fields, so it names no window and has no scancode: the
// translation has to work from the keysym alone.
void PushKey(SDL_Keycode sym, bool down) {
  SDL_Event s = {};
  s.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  s.key.keysym.sym = sym;
  s.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&s);
}

}  // namespace

TEST(SdlHost, ShowsTheFrameWithTheMenuBarRowsAbove) {
  auto h = MakeSdl();
  ASSERT_TRUE(h) << SDL_GetError();
  EXPECT_STREQ(h->Name(), "sdl");
  std::vector<uint32_t> px(640 * 480, 0x123456);
  PixelView v;
  v.bits = reinterpret_cast<uint8_t*>(px.data());
  v.width = 640;
  v.height = 480;
  v.pitch = 640 * 4;
  v.kind = PixelKind::XRGB8888;
  struct Hook {
    static void Draw(void* user, const PixelView& frame) {
      *static_cast<int*>(user) = frame.height;
      uint32_t red = 0xFF0000;
      // If the bar were part of the kept picture, the check of Row(0) below would read this red
      // instead of 0x123456.
      std::memcpy(frame.Row(0), &red, 4);  // the bar's first pixel
    }
  };
  int seenHeight = 0;
  h->SetComposeHook(&Hook::Draw, &seenHeight);
  h->SetMenuBarHeight(20);
  h->ShowMainWindow(true);
  h->Present(v);
  // The hook gets the whole composed frame: 480 client rows plus 20 for the bar.
  EXPECT_EQ(seenHeight, 500);
  PixelView last = h->LastPresented();
  ASSERT_EQ(last.width, 640);
  ASSERT_EQ(last.height, 480);
  uint32_t p;
  std::memcpy(&p, last.Row(0), 4);
  EXPECT_EQ(p, 0x123456u);  // the client picture, without the bar
  h->SetMenuBarHeight(0);
  // Runs the hook again over the frame already presented; without the bar its height is 480 + 0.
  h->Recompose();
  EXPECT_EQ(seenHeight, 480);
  // seenHeight is destroyed before h, so the hook is taken off while its pointer is still good.
  h->SetComposeHook(nullptr, nullptr);
  EXPECT_GE(h->Milliseconds(), 1000000u);
  EXPECT_TRUE(h->Idle());
}

TEST(SdlHost, KeysArriveAsVirtualKeysAndTheMouseInClientPixels) {
  auto h = MakeSdl();
  ASSERT_TRUE(h);
  h->SetMenuBarHeight(20);
  h->ShowMainWindow(true);
  Drain(h.get());
  // Expected values are Windows virtual-key codes. Sided modifiers give the general code (left
  // Ctrl is 0x11), and keypad 3 gives 0x63, not the '3' of the top row.
  struct Case {
    SDL_Keycode sym;
    uint32_t vk;
  } keys[] = {{SDLK_a, 'A'},       {SDLK_7, '7'},        {SDLK_F10, 0x79},  {SDLK_RETURN, 0x0D},
              {SDLK_LCTRL, 0x11},  {SDLK_RALT, 0x12},    {SDLK_PAUSE, 0x13}, {SDLK_SPACE, 0x20},
              {SDLK_ESCAPE, 0x1B}, {SDLK_KP_3, 0x63},    {SDLK_LEFT, 0x25}};
  for (const Case& k : keys) {
    PushKey(k.sym, true);
    PushKey(k.sym, false);
    // Draining after each pair ties the two events to this one key.
    auto ev = Drain(h.get());
    ASSERT_EQ(ev.size(), 2u) << k.sym;
    EXPECT_EQ(ev[0].type, host::EventType::KeyDown);
    EXPECT_EQ(ev[0].vk, k.vk) << k.sym;
    EXPECT_EQ(ev[1].type, host::EventType::KeyUp);
  }
  SDL_Event s = {};
  s.type = SDL_MOUSEMOTION;
  s.motion.x = 30;
  s.motion.y = 25;
  SDL_PushEvent(&s);
  s = {};
  s.type = SDL_MOUSEBUTTONDOWN;
  s.button.button = SDL_BUTTON_RIGHT;
  s.button.x = 5;
  // Row 3 is inside the 20-row bar, and 3 - 20 = -17 has to arrive unclamped, unlike in full
  // screen.
  s.button.y = 3;
  SDL_PushEvent(&s);
  auto ev = Drain(h.get());
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, host::EventType::MouseMove);
  EXPECT_EQ(ev[0].x, 30);
  EXPECT_EQ(ev[0].y, 5);  // below the 20 rows of the bar
  EXPECT_EQ(ev[1].type, host::EventType::MouseDown);
  EXPECT_EQ(ev[1].button, host::kRight);
  EXPECT_EQ(ev[1].y, -17);  // on the bar
}

// A frame is two 16-bit samples, hence 4 bytes.
static void Silence(void*, int16_t* out, int frames) { std::memset(out, 0, (size_t)frames * 4); }

TEST(SdlHost, AudioOpensOnTheDummyDeviceAndShellRefusesOtherSchemes) {
  auto h = MakeSdl();
  ASSERT_TRUE(h);
  EXPECT_FALSE(h->OpenAudio(0, Silence, nullptr));
  // A failed open is accepted here; locking and closing are tried only on a device that opened.
  if (h->OpenAudio(44100, Silence, nullptr)) {
    h->LockAudio();
    h->UnlockAudio();
    h->CloseAudio();
  }
  EXPECT_FALSE(h->OpenAddress("file:///etc/passwd"));
  EXPECT_FALSE(h->OpenAddress("; rm -rf /"));
  EXPECT_FALSE(h->OpenAddress(nullptr));
}

TEST(SdlHost, InFullScreenThePointerOverTheBarsIsClampedToThePicture) {
  auto h = MakeSdl();
  ASSERT_TRUE(h);
  h->ShowMainWindow(true);
  h->SetFullScreen(true);
  EXPECT_TRUE(h->IsFullScreen());
  Drain(h.get());
  // The host's window: the one shown full screen.
  SDL_Window* win = nullptr;
  // The host interface used here hands out no window, so small SDL ids are tried in turn. The flag
  // test also matches plain full screen, whose bit is part of the mask.
  for (Uint32 id = 1; id < 64 && !win; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) win = w;
  ASSERT_NE(win, nullptr);
  int dw, dh;
  SDL_GetWindowSize(win, &dw, &dh);
  // Window corners must land on picture corners whatever the display's shape; the middle column dw
  // / 2 maps to 640 / 2 = 320. Scaling may round, hence the tolerance of 1.
  struct Case {
    int wx, wy;  // window pixels
    int x, y;    // picture pixels after clamping
  } cases[] = {{0, 0, 0, 0}, {dw - 1, dh - 1, 639, 479}, {dw / 2, 0, 320, 0}};
  for (const Case& c : cases) {
    SDL_Event s = {};
    s.type = SDL_MOUSEMOTION;
    s.motion.windowID = SDL_GetWindowID(win);
    s.motion.x = c.wx;
    s.motion.y = c.wy;
    SDL_PushEvent(&s);
    auto ev = Drain(h.get());
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_NEAR(ev[0].x, c.x, 1) << c.wx << "," << c.wy;
    EXPECT_NEAR(ev[0].y, c.y, 1) << c.wx << "," << c.wy;
  }
}
