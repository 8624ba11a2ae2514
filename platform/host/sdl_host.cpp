// The SDL host for players: the main window (client picture below our menu bar, or full screen
// scaled by a whole factor with letterbox bars), vsync-paced presentation never above 60 Hz,
// keyboard in the game's virtual keys, text input, mouse, cursor images, text clipboard export,
// extra windows for dialogs, and audio out.
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/host/compose.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"

// Implements the Host interface on SDL windows, events and audio. Main-window pictures pass
// through a compositor that adds the menu bar rows and runs the overlay hook; the frame is then
// uploaded to a streaming texture and shown, while extra windows bypass the compositor. Input goes
// the other way: SDL's events are translated into Event records in a queue of our own, with window
// ids and mouse points mapped to the caller's terms. The main window is created when it is first
// shown, so a title, position or full-screen state set earlier is remembered and applied then.
extern char** environ;

namespace host {

namespace {

constexpr uint32_t kClockBase = 1000000;  // as on the headless host: 0 means "never" to the game

// Maps SDL's layout-dependent key symbols to Win32 virtual-key codes; 0 means no match, and Pump
// drops such keys. The ranges work because both numberings run in step there: SDLK_c gives 0x43
// and SDLK_F5 gives 0x74.
uint32_t KeyToVk(const SDL_Keysym& k) {
  SDL_Keycode s = k.sym;
  if (s >= SDLK_a && s <= SDLK_z) return 'A' + (uint32_t)(s - SDLK_a);
  if (s >= SDLK_0 && s <= SDLK_9) return '0' + (uint32_t)(s - SDLK_0);
  if (s >= SDLK_F1 && s <= SDLK_F12) return 0x70 + (uint32_t)(s - SDLK_F1);
  if (s >= SDLK_KP_1 && s <= SDLK_KP_9) return 0x61 + (uint32_t)(s - SDLK_KP_1);
  switch (s) {
    // Keypad 0 comes after keypad 9 in SDL's numbering, so the range above cannot take it in.
    case SDLK_KP_0: return 0x60;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
  }
  return 0;
}

int ButtonOf(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return kLeft;
    case SDL_BUTTON_RIGHT: return kRight;
    case SDL_BUTTON_MIDDLE: return kMiddle;
  }
  return -1;
}

// The prefix match is case-sensitive and a null address fails it. File paths and options starting
// with a dash are refused before OpenAddress starts a process.
bool IsOpenableAddress(const char* a) {
  return a && (std::strncmp(a, "http://", 7) == 0 || std::strncmp(a, "https://", 8) == 0 ||
               std::strncmp(a, "mailto:", 7) == 0);
}

// One SDL window with its renderer and streaming texture.
struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texW = 0, texH = 0;

  // A false return can leave a window created without a renderer, so the caller must still call
  // Close, as OpenWindow and EnsureMain do.
  bool Open(const char* title, int w, int h, bool hidden, int x = SDL_WINDOWPOS_CENTERED,
            int y = SDL_WINDOWPOS_CENTERED) {
    window = SDL_CreateWindow(title, x, y, w, h,
                              (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    return true;
  }
  // Destroys the texture, then the renderer, then the window, since each belongs to the next.
  // Nulling the pointers lets Close run twice and makes the next Show build a new texture despite
  // the old texW and texH.
  void Close() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
  }
  // Shows an XRGB8888 picture scaled by a whole factor, centred with black bars.
  void Show(const PixelView& p) {
    if (!renderer || !p.Valid()) return;
    // The texture is kept while the picture size stays the same; a new size also needs a new
    // logical size, from which SDL derives scale and bars. A 640 x 480 picture on a 1920 x 1080
    // output is drawn at 1280 x 960, leaving bars of 320 and 60 pixels.
    if (!texture || texW != p.width || texH != p.height) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  p.width, p.height);
      texW = p.width;
      texH = p.height;
      SDL_RenderSetLogicalSize(renderer, p.width, p.height);
    }
    if (!texture) return;
    SDL_UpdateTexture(texture, nullptr, p.bits, p.pitch);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
};

struct ExtraWindow {
  uint32_t id;
  Screen screen;
  std::vector<uint32_t> pixels;
};

class SdlHost : public Host {
 public:
  ~SdlHost() override {
    // Audio stops first because its callback runs on another thread and reads this object.
    // SDL_Quit comes last, after the windows and the cursor made through it are released.
    CloseAudio();
    for (auto& e : extras_) e->screen.Close();
    CloseMainWindow();
    if (cursor_) SDL_FreeCursor(cursor_);
    for (pid_t p : children_) waitpid(p, nullptr, 0);
    SDL_Quit();
  }

  bool Init() {
    // Without this, closing the last window would also queue SDL_QUIT, which Pump turns into a
    // CloseRequest.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A terminating signal ends the process as usual instead of arriving as the close button
    // (which would only ask the player whether to quit).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
      desktopW_ = m.w;
      desktopH_ = m.h;
    }
    return true;
  }

  const char* Name() const override { return "sdl"; }
  uint32_t Milliseconds() override { return kClockBase + SDL_GetTicks(); }

  bool PollEvent(Event* out) override {
    // SDL is read when our own queue has run dry, so an event added by PlaceMainWindow comes out
    // before newer SDL input.
    if (pending_.empty()) Pump();
    if (pending_.empty()) return false;
    *out = pending_.front();
    pending_.pop_front();
    return true;
  }

  // The null event pointer leaves what arrives in SDL's queue, where the next Pump finds it.
  void WaitEvent(uint32_t maxMs) override { SDL_WaitEventTimeout(nullptr, (int)maxMs); }

  bool Idle() override {
    // A pass that presented nothing (paused, menu open, a dialog up) does not spin a core.
    if (!presentedSinceIdle_) SDL_WaitEventTimeout(nullptr, 1);
    presentedSinceIdle_ = false;
    return true;
  }

  void DesktopMode(int* width, int* height, int* bits) override {
    if (width) *width = desktopW_;
    if (height) *height = desktopH_;
    if (bits) *bits = 32;
  }

  void SetFullScreen(bool on) override {
    fullScreen_ = on;
    comp_.SetFullScreen(on);
    if (main_.window) {
      SDL_SetWindowFullscreen(main_.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      FitWindow();
    }
    Show();
  }
  bool IsFullScreen() override { return fullScreen_; }

  void SetTitle(const char* utf8) override {
    title_ = utf8 ? utf8 : "";
    if (main_.window) SDL_SetWindowTitle(main_.window, title_.c_str());
  }

  void PlaceMainWindow(int x, int y, int width, int height, bool known) override {
    std::vector<DisplayRect> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) == 0) displays.push_back(DisplayRect{r.x, r.y, r.w, r.h});
    }
    if (displays.empty()) displays.push_back(DisplayRect{0, 0, desktopW_, desktopH_});
    int fx = x, fy = y;
    FitOnDisplays(displays.data(), (int)displays.size(), width, height, known, &fx, &fy);
    placeX_ = fx;
    placeY_ = fy;
    // The place is remembered even when no window exists yet; EnsureMain uses it when it opens
    // one.
    placed_ = true;
    if (main_.window && !fullScreen_) SDL_SetWindowPosition(main_.window, fx, fy);
    if (fx != x || fy != y || !known) pending_.push_back(MovedEvent(fx, fy));
  }

  void ShowMainWindow(bool show) override {
    shown_ = show;
    if (show && !EnsureMain()) return;
    if (!main_.window) return;
    if (show) {
      SDL_ShowWindow(main_.window);
      SDL_RaiseWindow(main_.window);
      Show();
    } else {
      SDL_HideWindow(main_.window);
    }
  }

  void CloseMainWindow() override {
    shown_ = false;
    if (!main_.window) return;
    // Out of full screen first, so the desktop's mode and the window manager's state come back
    // while the window still exists.
    if (fullScreen_) SDL_SetWindowFullscreen(main_.window, 0);
    SDL_HideWindow(main_.window);
    // fullScreen_ itself is kept, so EnsureMain opens the next window in full screen again.
    main_.Close();
    // What was queued for the window goes with it; what X still has to say about it is taken
    // now and dropped as being for a window that is gone.
    for (auto it = pending_.begin(); it != pending_.end();)
      it = it->window == 0 ? pending_.erase(it) : it + 1;
    Pump();
  }

  void MinimizeMainWindow() override {
    if (main_.window) SDL_MinimizeWindow(main_.window);
  }

  void Present(const PixelView& picture) override {
    comp_.SetClient(picture);
    Show();
  }
  PixelView LastPresented() override { return comp_.Client(); }

  void SetMenuBarHeight(int rows) override {
    if (rows == comp_.BarRows()) return;
    comp_.SetBarRows(rows);
    // Compose must run before FitWindow, which sizes the window from the composed frame.
    // Show(false) skips the pacing, since this is not a new game picture.
    comp_.Compose();
    FitWindow();
    Show(false);
  }
  void SetComposeHook(ComposeHook hook, void* user) override {
    comp_.SetHook(hook, user);
    comp_.Compose();
  }
  void Recompose() override {
    comp_.Compose();
    Show(false);
  }

  uint32_t OpenWindow(int width, int height, const char* utf8Title) override {
    auto e = std::make_unique<ExtraWindow>();
    e->id = nextWindow_++;
    // A zero or negative size is raised to 1 before SDL sees it. Failure returns 0, the id of the
    // main picture, which no extra window is given.
    if (!e->screen.Open(utf8Title ? utf8Title : "", std::max(width, 1), std::max(height, 1), false)) {
      e->screen.Close();
      return 0;
    }
    SDL_StartTextInput();
    uint32_t id = e->id;
    extras_.push_back(std::move(e));
    return id;
  }
  void PresentWindow(uint32_t id, const PixelView& picture) override {
    for (auto& e : extras_)
      if (e->id == id) {
        ConvertToXrgb(picture, &e->pixels);
        e->screen.Show(XrgbView(e->pixels, picture.width, picture.height));
      }
  }
  void CloseWindow(uint32_t id) override {
    for (size_t i = 0; i < extras_.size(); ++i)
      if (extras_[i]->id == id) {
        extras_[i]->screen.Close();
        extras_.erase(extras_.begin() + (ptrdiff_t)i);
        return;
      }
  }

  void SetCursorImage(const PixelView* argb, int hotX, int hotY) override {
    if (!argb || !argb->Valid()) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(argb->bits, argb->width, argb->height, 32,
                                                        argb->pitch, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    // The surface borrows the caller's pixels, but the colour cursor takes its own copy, so the
    // surface can go at once.
    SDL_Cursor* c = SDL_CreateColorCursor(s, hotX, hotY);
    SDL_FreeSurface(s);
    if (!c) return;
    // The new cursor is set before the old one is freed, so the active cursor is not destroyed
    // while in use. A failure above leaves the former cursor in place.
    SDL_SetCursor(c);
    if (cursor_) SDL_FreeCursor(cursor_);
    cursor_ = c;
    SDL_ShowCursor(SDL_ENABLE);
  }

  void WarpMouse(int x, int y) override {
    if (!main_.window || !main_.renderer) return;
    int wx, wy;
    // The reverse of MousePoint: client row 0 under a 20-row bar is frame row 20, which SDL then
    // converts to window pixels through the scale and bars.
    SDL_RenderLogicalToWindow(main_.renderer, (float)x, (float)(y + comp_.BarRows()), &wx, &wy);
    SDL_WarpMouseInWindow(main_.window, wx, wy);
  }

  void ExportClipboardText(const char* utf8) override { SDL_SetClipboardText(utf8 ? utf8 : ""); }
  void ClearClipboard() override { SDL_SetClipboardText(""); }

  bool OpenAddress(const char* address) override {
    if (!IsOpenableAddress(address)) return false;
    Reap();
    // An argument vector, never a shell: the address is one argument whatever it holds.
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address), nullptr};
    pid_t pid;
    // posix_spawnp returns an error number, with 0 for success. True from this method means the
    // opener was started, not that it managed to show the address.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    children_.push_back(pid);
    return true;
  }

  bool OpenAudio(int rate, AudioCallback callback, void* user) override {
    if (audio_ || rate <= 0 || !callback) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlHost::AudioTrampoline;
    want.userdata = this;
    // The callback fields are filled before the device opens, because its thread may read them
    // from then on.
    audioCb_ = callback;
    audioUser_ = user;
    // Allowing no changes (the last 0) makes SDL convert to whatever the hardware takes, so the
    // callback keeps receiving the rate and the 16-bit stereo asked for, and `have` can be
    // ignored.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
  }
  void CloseAudio() override {
    if (!audio_) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void LockAudio() override {
    if (audio_) SDL_LockAudioDevice(audio_);
  }
  void UnlockAudio() override {
    if (audio_) SDL_UnlockAudioDevice(audio_);
  }

  bool TakeScriptedAnswer(int*) override { return false; }

 private:
  Screen main_;
  FrameCompositor comp_;
  std::vector<std::unique_ptr<ExtraWindow>> extras_;
  std::deque<Event> pending_;
  std::string title_ = "Quillon";
  int desktopW_ = 1024, desktopH_ = 768;
  bool fullScreen_ = false;
  bool shown_ = false;
  bool presentedSinceIdle_ = false;
  bool appActive_ = false;
  bool placed_ = false;
  int placeX_ = 0, placeY_ = 0;
  // Performance-counter value of the last paced frame; 0 means none yet, so the first frame does
  // not wait.
  uint64_t lastPresent_ = 0;
  uint32_t nextWindow_ = 1;
  SDL_Cursor* cursor_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  AudioCallback audioCb_ = nullptr;
  void* audioUser_ = nullptr;
  std::vector<pid_t> children_;

  // Runs on SDL's audio thread, which LockAudio holds off. The buffer is zeroed first so that
  // whatever the callback leaves unwritten is silence. A stereo 16-bit frame takes 4 bytes, so
  // 4096 bytes ask for 1024 frames.
  static void AudioTrampoline(void* self, Uint8* stream, int len) {
    auto* h = static_cast<SdlHost*>(self);
    std::memset(stream, 0, (size_t)len);
    if (h->audioCb_) h->audioCb_(h->audioUser_, reinterpret_cast<int16_t*>(stream), len / 4);
  }

  // WNOHANG makes waitpid return 0 for a child still running, which stays listed. An exited child
  // or an error drops the entry, and the index stays put because the next one moves into its
  // place.
  void Reap() {
    for (size_t i = 0; i < children_.size();)
      if (waitpid(children_[i], nullptr, WNOHANG) != 0) children_.erase(children_.begin() + (ptrdiff_t)i);
      else ++i;
  }

  bool EnsureMain() {
    if (main_.window) return true;
    const int x = placed_ ? placeX_ : (int)SDL_WINDOWPOS_CENTERED;
    const int y = placed_ ? placeY_ : (int)SDL_WINDOWPOS_CENTERED;
    // Opened hidden, so that full screen and the final size are requested before ShowMainWindow
    // reveals it.
    if (!main_.Open(title_.c_str(), comp_.FrameWidth() ? comp_.FrameWidth() : 640,
                    comp_.FrameHeight() ? comp_.FrameHeight() : 480, true, x, y)) {
      std::fprintf(stderr, "sdl host: no window: %s\n", SDL_GetError());
      main_.Close();
      return false;
    }
    if (fullScreen_) SDL_SetWindowFullscreen(main_.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_StartTextInput();
    FitWindow();
    return true;
  }

  // In a window the window is exactly the frame (menu bar rows and client picture); the
  // renderer maps window pixels to frame pixels in both modes, mouse events included.
  void FitWindow() {
    if (!main_.window) return;
    if (comp_.FrameWidth() <= 0) comp_.Compose();
    if (main_.renderer) SDL_RenderSetLogicalSize(main_.renderer, comp_.FrameWidth(), comp_.FrameHeight());
    if (fullScreen_) return;
    int w, h;
    SDL_GetWindowSize(main_.window, &w, &h);
    if (w != comp_.FrameWidth() || h != comp_.FrameHeight())
      SDL_SetWindowSize(main_.window, comp_.FrameWidth(), comp_.FrameHeight());
  }

  void Show(bool pace = true) {
    if (!shown_ || !main_.window) return;
    main_.Show(comp_.Frame());
    presentedSinceIdle_ = true;
    // Redraws of the overlay stop here, so they neither sleep nor move lastPresent_, and the next
    // picture keeps its timing.
    if (!pace) return;
    // Vsync paces presentation; when it returns early (no vsync, offscreen), sleep to the next
    // 1/60 s so the uncapped game loop runs at the pace the game was made for.
    uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t now = SDL_GetPerformanceCounter();
    uint64_t period = freq / 60;
    // With a counter of 1000000000 ticks a second the period is 16666666; if 10000000 have passed,
    // the wait comes to 6 ms after rounding down. The counter is read again after the sleep so
    // that the next period starts from the real end of this one.
    if (lastPresent_ && now - lastPresent_ < period) {
      uint64_t waitMs = (period - (now - lastPresent_)) * 1000 / freq;
      if (waitMs > 0) SDL_Delay((Uint32)waitMs);
      now = SDL_GetPerformanceCounter();
    }
    lastPresent_ = now;
  }

  static constexpr uint32_t kGone = UINT32_MAX;  // a window closed since the event was queued

  // SDL id 0 means an event without a window and goes to the main one. Extra windows are checked
  // for a null window because the destructor closes them before CloseMainWindow pumps events, with
  // their entries still listed.
  uint32_t WindowIdOf(uint32_t sdlId) {
    if (sdlId == 0 || (main_.window && SDL_GetWindowID(main_.window) == sdlId)) return 0;
    for (auto& e : extras_)
      if (e->screen.window && SDL_GetWindowID(e->screen.window) == sdlId) return e->id;
    return kGone;
  }

  // Logical picture coordinates, clamped to the picture (the letterbox bars belong to it),
  // then made client coordinates of the main window.
  void MousePoint(uint32_t window, int x, int y, Event* e) {
    int w = comp_.FrameWidth(), h = comp_.FrameHeight();
    if (window) {
      for (auto& ex : extras_)
        if (ex->id == window) w = ex->screen.texW, h = ex->screen.texH;
    }
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs low <= high: an extra
    // window with no picture yet has size 0, and its points become 0.
    x = std::clamp(x, 0, std::max(w - 1, 0));
    y = std::clamp(y, 0, std::max(h - 1, 0));
    e->window = window;
    e->x = x;
    // Under a 20-row bar, frame row 5 becomes y = -15, on the bar, and row 20 becomes y = 0.
    e->y = window ? y : y - comp_.BarRows();
  }

  // Drains SDL's queue into pending_. Inside the switch `continue` drops an event, while `break`
  // goes on to the closed-window check and then queues it.
  void Pump() {
    SDL_Event s;
    while (SDL_PollEvent(&s)) {
      Event e;
      switch (s.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          e.vk = KeyToVk(s.key.keysym);
          if (!e.vk) continue;
          e.type = s.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
          e.repeat = s.key.repeat != 0;
          e.window = WindowIdOf(s.key.windowID);
          break;
        case SDL_TEXTINPUT:
          e.type = EventType::Text;
          static_assert(sizeof(e.text) <= sizeof(s.text.text), "text fits");
          // One byte less than the array is copied, so the zero from Event's initialiser ends the
          // text.
          std::memcpy(e.text, s.text.text, sizeof(e.text) - 1);
          e.window = WindowIdOf(s.text.windowID);
          break;
        case SDL_MOUSEMOTION:
          e.type = EventType::MouseMove;
          // Motion and button events already arrive in logical coordinates, because SDL converts
          // them for a renderer with a logical size.
          MousePoint(WindowIdOf(s.motion.windowID), s.motion.x, s.motion.y, &e);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          e.button = ButtonOf(s.button.button);
          if (e.button < 0) continue;
          e.type = s.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
          MousePoint(WindowIdOf(s.button.windowID), s.button.x, s.button.y, &e);
          break;
        case SDL_MOUSEWHEEL: {
          e.type = EventType::MouseWheel;
          e.wheel = s.wheel.y;
          int mx, my;
          SDL_GetMouseState(&mx, &my);
          float lx = 0, ly = 0;
          if (main_.renderer) SDL_RenderWindowToLogical(main_.renderer, mx, my, &lx, &ly);
          MousePoint(WindowIdOf(s.wheel.windowID), (int)lx, (int)ly, &e);
          break;
        }
        case SDL_WINDOWEVENT:
          e.window = WindowIdOf(s.window.windowID);
          // Focus moving between our own windows (the game and a dialog's window) is no
          // change for the application.
          if (s.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            if (appActive_) continue;
            appActive_ = true;
            e.type = EventType::FocusGained;
          } else if (s.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // If the focus is already on another of our windows, this is a move within the
            // application and is dropped. With no focused window, or one that is not ours, the
            // game is told, once per loss.
            SDL_Window* now = SDL_GetKeyboardFocus();
            const uint32_t to = now ? WindowIdOf(SDL_GetWindowID(now)) : kGone;
            if (now && (now == main_.window || (to != 0 && to != kGone))) continue;
            if (!appActive_) continue;
            appActive_ = false;
            e.type = EventType::FocusLost;
          } else if (s.window.event == SDL_WINDOWEVENT_CLOSE) {
            e.type = EventType::CloseRequest;
          } else if (s.window.event == SDL_WINDOWEVENT_MOVED && e.window == 0 && !fullScreen_ &&
                     main_.window && s.window.windowID == SDL_GetWindowID(main_.window)) {
            // The player (or the window manager) moved the window: the game keeps its place.
            e.type = EventType::Moved;
            e.x = s.window.data1;
            e.y = s.window.data2;
            placeX_ = e.x;
            placeY_ = e.y;
          } else {
            if (s.window.event == SDL_WINDOWEVENT_EXPOSED) Show(false);
            continue;
          }
          break;
        case SDL_QUIT:
          // An interrupt from outside: as if the main window's close button were pressed.
          e.type = EventType::CloseRequest;
          break;
        default:
          continue;
      }
      // appActive_ has been updated by now, even for a focus event that is dropped here because
      // its window is closed.
      if (e.window == kGone) continue;
      pending_.push_back(e);
    }
  }
};

}  // namespace

namespace {
std::string g_sdlError;
}

Host* CreateSdlHost() {
  auto h = std::make_unique<SdlHost>();
  if (!h->Init()) {
    // Copied now, because returning destroys the host, whose destructor calls SDL_Quit, and
    // SdlHostError is read after that.
    g_sdlError = SDL_GetError();
    return nullptr;
  }
  return h.release();
}

const char* SdlHostError() { return g_sdlError.c_str(); }

}  // namespace host
