// The one seam between the platform layer and the outside world: clock, input, presentation of
// the 640 x 480 picture, audio out, cursor, clipboard export and shell requests. Two hosts stand
// behind it: "sdl" for players and "headless" for tests and scripted runs (QUILLON_HOST).
#pragma once

#include <string>

#include "platform/sys/pixels.h"
#include "platform/sys/types.h"

namespace host {

enum class EventType : uint8_t {
  KeyDown,       // vk, repeat
  KeyUp,         // vk
  Text,          // text: UTF-8 typed characters (the layout-aware form of a key press)
  MouseMove,     // x, y in client pixels of the picture
  MouseDown,     // button, x, y
  MouseUp,       // button, x, y
  MouseWheel,    // wheel, x, y
  FocusGained,   // the host window became active
  FocusLost,
  CloseRequest,  // the host window's close button
  Moved,         // x, y: the main window's frame now lies there on the desktop
};

enum MouseButton : int32_t { kLeft = 0, kRight = 1, kMiddle = 2 };

// Mouse coordinates of the main window are client pixels of its picture: y < 0 lies on the
// menu bar above the client area (SetMenuBarHeight rows). Extra windows report their own
// client pixels.

struct Event {
  EventType type = EventType::KeyDown;
  uint32_t vk = 0;       // virtual-key code in the Win32 numbering
  bool repeat = false;
  int32_t x = 0, y = 0;
  int32_t button = 0;
  int32_t wheel = 0;
  char text[16] = {};
  uint32_t window = 0;   // host window id: 0 the main picture, others from OpenWindow
};

// Draws over the main window's composed frame (XRGB8888, the menu bar rows on top, then the
// client picture): the window layer's menu bar, composited dialogs and open menus.
typedef void (*ComposeHook)(void* user, const PixelView& frame);

// Mixes `frames` stereo 16-bit frames at the rate given to OpenAudio into `out`.
typedef void (*AudioCallback)(void* user, int16_t* out, int frames);

class Host {
 public:
  virtual ~Host() = default;
  virtual const char* Name() const = 0;

  // Milliseconds of the host clock: real time on "sdl", the test's clock on "headless".
  virtual uint32_t Milliseconds() = 0;

  // Input. PollEvent never blocks; WaitEvent waits up to maxMs for one (the idle wait).
  virtual bool PollEvent(Event* out) = 0;
  virtual void WaitEvent(uint32_t maxMs) = 0;
  // Called by the message queue each time a PeekMessage finds nothing to do. The sdl host
  // waits up to 1 ms for events when nothing was presented since the last call; the headless
  // host advances its clock 16 ms under a drive file. False when nothing can ever change
  // without the caller (a headless host that nobody drives), so modal loops can give up.
  virtual bool Idle() { return true; }

  // Display. The desktop is what DirectDraw reports as the display mode before it changes it.
  virtual void DesktopMode(int* width, int* height, int* bits) = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() = 0;
  virtual void SetTitle(const char* utf8) = 0;
  // Where the main window's frame (menu bar rows, then the picture: width x height) goes on the
  // desktop, by its top-left corner. The host keeps it on a visible display and centres it when `known` is
  // false or it would lie off every display; where it differs from the place asked for, a Moved
  // event says where it went (as it does for every move the player makes).
  virtual void PlaceMainWindow(int x, int y, int width, int height, bool known) = 0;
  virtual void ShowMainWindow(bool show) = 0;
  // The main window is gone: its host window leaves full screen and is closed, and nothing
  // that was still queued for it is delivered. Showing it again opens a new one.
  virtual void CloseMainWindow() { ShowMainWindow(false); }
  // Minimised to the desktop's task bar; the window comes back with focus (FocusGained).
  virtual void MinimizeMainWindow() {}
  // Presents a picture for the main window (client area, any PixelKind the host converts from).
  virtual void Present(const PixelView& picture) = 0;
  // The last presented picture as XRGB8888 (empty view before the first Present).
  virtual PixelView LastPresented() = 0;
  // Rows of the menu bar drawn above the client picture (0: none). In a window the frame
  // grows by them; in full screen the bar covers the top rows of the picture.
  virtual void SetMenuBarHeight(int rows) { (void)rows; }
  virtual void SetComposeHook(ComposeHook hook, void* user) { (void)hook, (void)user; }
  // Composes and shows the frame again (the overlay changed while the picture did not).
  virtual void Recompose() {}

  // Extra host windows (dialogs shown while no main window is visible). Ids start at 1.
  virtual uint32_t OpenWindow(int width, int height, const char* utf8Title) = 0;
  virtual void PresentWindow(uint32_t id, const PixelView& picture) = 0;
  virtual void CloseWindow(uint32_t id) = 0;

  // Cursor: an ARGB8888 image with its hot spot, or null to hide the pointer.
  virtual void SetCursorImage(const PixelView* argb, int hotX, int hotY) = 0;
  virtual void WarpMouse(int x, int y) = 0;

  // Clipboard export of text (UTF-8) and shell requests (an http(s) or mailto address).
  virtual void ExportClipboardText(const char* utf8) = 0;
  // The game emptied its clipboard: the desktop's loses what the game put there before.
  virtual void ClearClipboard() = 0;
  virtual bool OpenAddress(const char* address) = 0;

  // Audio out, 16-bit stereo. False when no audio device exists.
  virtual bool OpenAudio(int rate, AudioCallback callback, void* user) = 0;
  virtual void CloseAudio() = 0;
  // Held around changes that the audio callback reads.
  virtual void LockAudio() = 0;
  virtual void UnlockAudio() = 0;

  // The next scripted answer for a dialog or message box, if the host has one (headless only).
  virtual bool TakeScriptedAnswer(int* answer) = 0;
};

// The Moved event of the main window's frame at (x, y).
inline Event MovedEvent(int x, int y) {
  Event e;
  e.type = EventType::Moved;
  e.x = x;
  e.y = y;
  return e;
}

struct DisplayRect {
  int x, y, width, height;
};
// The top-left corner for a w x h frame asked for at (x, y): kept whole on the display it
// overlaps most (or the first, if it overlaps none or the place is not `known`, then centred).
void FitOnDisplays(const DisplayRect* displays, int count, int w, int h, bool known, int* x, int* y);

// The process's host, made on first use from QUILLON_HOST ("headless" or, by default, "sdl").
Host* Current();
// Replaces the process's host (tests); the caller keeps ownership of `h`.
void SetCurrent(Host* h);
// A new sdl host (owned by the caller), or null when SDL cannot start its video.
Host* CreateSdlHost();

}  // namespace host
