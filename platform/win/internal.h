// Shared state of the window layer's files: window records, classes, the queue's input state.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/win/win.h"

namespace win {

// Non-client metrics of our own drawn frames (pixels).
constexpr int kCaptionHeight = 20;
constexpr int kToolCaptionHeight = 16;
constexpr int kMenuBarHeight = 20;
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int extraWords = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool builtIn = false;
};

// Per-control state of the built-in classes and of dialogs (controls.cpp, dialog.cpp).
struct ControlState {
  virtual ~ControlState() = default;
};

struct Window {
  HWND handle = nullptr;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  Window* parent = nullptr;  // children only
  Window* owner = nullptr;   // top-level windows only
  std::vector<Window*> children;  // bottom to top; the newest is on top
  RECT rect = {};  // outer rectangle: screen for top-level, parent's client for children
  int id = 0;
  std::string text;
  std::vector<LONG_PTR> extra;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;  // the attached menu bar
  HFONT font = nullptr;
  bool needPaint = false;
  bool needFrame = false;  // non-client part to redraw
  bool minimised = false;
  bool dead = false;  // destroyed; freed once no call into it is running
  int busy = 0;       // window procedure calls running
  std::unique_ptr<ControlState> control;
  std::unique_ptr<ControlState> dialog;
  // Top-level windows that are drawn by us (dialogs, message boxes, popups, any window not
  // shown as the host's main picture): the whole window's pixels, XRGB8888.
  std::vector<uint32_t> surface;
  int surfaceW = 0, surfaceH = 0;
  uint32_t hostWindow = 0;  // its own host window, 0 when composited or the main picture
  bool surfaceDirty = false;  // drawn since last shown in its own host window
  bool isDialog = false;
  bool ownHostWindow = false;  // always in a host window of its own (modeless dialogs)
  bool placeKnown = true;      // created at a position of its own (not CW_USEDEFAULT)
};

// Handles and records.
Window* Lookup(HWND hwnd);            // null for stale or foreign handles
Window* LookupAny(HWND hwnd);         // also destroyed windows still being called
std::vector<Window*>& TopLevels();    // bottom to top
LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallProcWith(WNDPROC proc, Window* w, UINT message, WPARAM wParam, LPARAM lParam);
Window* TopLevelOf(Window* w);
bool IsDescendant(Window* ancestor, Window* w);
bool IsReallyVisible(Window* w);  // it and its ancestors
bool IsReallyEnabled(Window* w);

// Geometry.
struct Frame {
  int left, top, right, bottom;  // non-client thickness on each side (top includes caption, menu)
};
Frame NonClient(DWORD style, DWORD exStyle, bool child, bool menu);
Frame NonClientOf(Window* w);
RECT ClientRectOnScreen(Window* w);  // screen coordinates of the client area
RECT WindowRectOnScreen(Window* w);
POINT ClientOrigin(Window* w);

// Focus, capture, activation.
extern Window* g_focus;
extern Window* g_capture;
extern Window* g_active;
extern bool g_appActive;
extern POINT g_cursorPos;  // screen
void SetFocusTo(Window* w);
void ActivateApp(bool on);
void ActivateWindow(Window* w);
void WindowDestroyed(Window* w);  // queue.cpp: forget timers and posted messages

// The main picture: the window shown by the host, and painting of our own surfaces.
extern Window* g_main;
void MarkOverlayDirty();
void MarkDrawn(Window* w);  // something of w's top-level window was drawn
void FlushOverlay();             // composes when a drawn top-level window changed
void EnsureSurface(Window* w);   // sizes a drawn top-level window's surface
bool IsComposited(Window* w);    // drawn over the main picture
void InstallComposer();
void UpdateMenuBarHost();        // tells the host the bar rows of the main window
void PlaceMainOnHost();          // tells the host where the main window's frame lies
void MainMovedByHost(int x, int y);  // the host moved the main window's frame there
void DrawNonClient(Window* w);   // frame and caption of a drawn top-level window

// Single instance (instance.cpp).
extern const HWND kForeignWindow;
void TakeInstanceLock(Window* w);
void DropInstanceLock(Window* w);

// Hit-testing (window.cpp).
Window* ChildAt(Window* parent, POINT screen);
Window* TopLevelAt(POINT screen);
ATOM RegisterBuiltInClass(const WNDCLASSA& wc);

// Resets of each file's state (ResetForTests).
void ResetWindows();
void ResetQueue();
void ResetCursors();
void ResetInstanceLocks();
void ResetMenus();
void ResetDialogs();
void ResetPainting();

// Text (text.cpp).
std::string Utf8ToCp932Lossy(const char* utf8);
std::string Cp932ToUtf8Lossy(const char* cp932);

// Queue.
void InjectInput(const host::Event& e);  // as if the host had sent it
extern uint8_t g_keyDown[256];
extern uint8_t g_keyToggled[256];
extern bool g_menuKeyArmed;
host::Host* Host();
uint32_t Now();
void PostInternal(const MSG& m);
// Runs a nested loop until *done becomes true (modal dialogs, message boxes, menus). Returns
// false when the loop met WM_QUIT (re-posted for the outer loop) or could make no progress.
bool RunModalLoop(bool* done, Window* dialog, bool (*filter)(MSG* m, void* user), void* user,
                  bool (*idle)(void* user));

// Menus (menu.cpp).
bool MenuLoopActive();
bool MenuBarHitTest(Window* w, POINT screen, int* item);
void RunMenuBarLoop(Window* w, int item, bool byKeyboard, WPARAM mnemonic);
int MenuBarHeightOf(Window* w);
void PaintMenuBar(Window* w, const PixelView& frame, int x, int y);
void PaintOpenMenus(const PixelView& frame, int originX, int originY);
void ForgetMenusOf(Window* w);

// Dialogs (dialog.cpp), controls (controls.cpp).
void RegisterBuiltInClasses();
bool TakeAnswerForDialog(Window* dialog);

// Drawing (draw.cpp): pixels of our own drawn parts, with text through GDI when present.
struct Canvas {
  uint32_t* px = nullptr;
  int w = 0, h = 0;
  int ox = 0, oy = 0;        // origin added to every coordinate
  RECT clip = {0, 0, 0, 0};  // in surface pixels
};
Canvas CanvasOf(Window* top);
Canvas CanvasForChild(Window* w);  // a child's client area inside its top-level surface
void PaintRect(const Canvas& c, int x, int y, int w, int h, uint32_t rgb);
void PaintFrame(const Canvas& c, int x, int y, int w, int h, uint32_t rgb);
void PaintLine(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t rgb);
int TextWidth(const char* cp932, int len);
int TextHeight();
void PaintText(const Canvas& c, int x, int y, const char* cp932, int len, uint32_t rgb,
               bool bold = false);
// Text with '&' access keys underlined ("&&" is a literal ampersand).
void DrawMnemonicText(const Canvas& c, int x, int y, const char* cp932, uint32_t rgb);
int MnemonicTextWidth(const char* cp932);
HDC CreateCanvasDC(const Canvas& c, Window* w);
void DestroyCanvasDC(HDC dc);

// Colours of our plain style.
constexpr uint32_t kFace = 0xD4D0C8;
constexpr uint32_t kLight = 0xFFFFFF;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kDark = 0x404040;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kGreyText = 0x808080;
constexpr uint32_t kHighlight = 0x0A246A;
constexpr uint32_t kHighlightText = 0xFFFFFF;
constexpr uint32_t kWindowBg = 0xFFFFFF;
constexpr uint32_t kCaption = 0x0A246A;

}  // namespace win
