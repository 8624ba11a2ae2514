// List menus: rows of text inside a framed window; the mouse reaches them through an invisible
// "IMENU" child window over the rows and two "IBUTTON" scroll buttons, and every action of the
// player goes to one handler as a numbered event.
#pragma once

#include "platform/sys/types.h"
#include "ui/frame.h"

struct IDDSurface;
struct IMenu;

enum : DWORD {
  MENUITEM_DISABLED = 0x1,  // never hovered nor clicked; other bits are the caller's
};

// One row. The text is referenced, not copied: it must stay valid until the row has been drawn
// once (its picture is rendered then and kept).
struct MenuItem {
  char* text;            // Shift-JIS; null draws nothing
  DWORD flags;
  COLORREF colour;
  UINT_PTR value;        // the caller's own word; the menu never reads it
  IDDSurface* rendered;  // the text rendered at its first draw; owned by the menu
};

MenuItem* MenuItem_Init(MenuItem* item, char* text, DWORD flags, COLORREF colour, UINT_PTR value);
MenuItem* MenuItem_InitDefault(MenuItem* item);
MenuItem* MenuItem_InitText(MenuItem* item, char* text);
MenuItem* MenuItem_InitNoValue(MenuItem* item, char* text, DWORD flags, COLORREF colour);

enum MenuEvent {
  MENU_CREATED = 0,      // 0 refuses: the menu is destroyed and creation fails
  MENU_LEFT_DOWN = 1,    // 0: no row recorded as pressed
  MENU_LEFT_UP = 2,      // 0: no click considered
  MENU_LEFT_CLICK = 3,   // 0: the handler deleted the menu
  MENU_RIGHT_DOWN = 4,
  MENU_RIGHT_UP = 5,
  MENU_RIGHT_CLICK = 6,
  MENU_HOVER = 7,        // 0: the previous hover stays
  MENU_BEFORE_DRAW = 8,  // 0: nothing of the menu is drawn this frame (it may be deleted)
  MENU_AFTER_DRAW = 9,
};

// The handler reads the hovered row from the menu; `reserved` is always 0.
typedef BOOL (*MenuHandler)(IMenu* menu, int event, int reserved, UINT_PTR user);

enum : DWORD {
  MENU_DISABLED = 0x1,  // no row can be hovered
};

struct IMenu {
  IFrame frame;           // the window frame; its handler draws the rows
  HWND listWindow;
  HWND upButton, downButton;  // null when all rows fit
  DWORD flags;
  MenuItem* items;        // the menu's own copy of the rows
  LONG count;
  LONG visibleRows;
  COLORREF highlightColour;
  DWORD highlightPulse;   // ms since the hover last changed
  LONG hover;
  LONG previousHover;
  LONG firstVisible;
  LONG leftPressed;
  LONG rightPressed;
  MenuHandler handler;
  UINT_PTR user;          // passed back with every event; owners may store a pointer
  DWORD closeTime;        // when a timed message closes, 0 never

  IMenu();
  ~IMenu();
  IMenu(const IMenu&) = delete;
  IMenu& operator=(const IMenu&) = delete;

  BOOL Create(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG count,
              const MenuItem* items, MenuHandler handler);
  // Strings form a null-terminated array.
  BOOL CreateFromStrings(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, char** strings,
                         MenuHandler handler);
  void Enable(BOOL on);
  void SetHighlightColor(COLORREF c) { highlightColour = c; }
  void SetHandler(MenuHandler h, UINT_PTR u) {
    handler = h;
    user = u;
  }

  // Allocates and creates a menu and focuses its list window; null on failure.
  static IMenu* New(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG count,
                    const MenuItem* items, MenuHandler handler);
  static void Delete(IMenu* menu);
  static IMenu* DeletingDtor(IMenu* menu, unsigned flags);
  // A one-row message, centred where x or y is -1. With a delay it closes itself at the first
  // frame at or after the delay and frees itself: the returned pointer must then not be kept.
  // With delay 0 it stays until its owner deletes it.
  static IMenu* ShowMessage(HWND parent, LONG x, LONG y, const char* text, DWORD delayMs);
  static BOOL TimedCloseHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
  static int DrawItems(IFrame* frame, IDDSurface* target, DWORD dt, void* context);
  static LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT ButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // Create, telling through `deleted` whether a refused event 0 already freed the menu.
  BOOL CreateImpl(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG count,
                  const MenuItem* items, MenuHandler handler, bool* deleted);
};

// The text of the current ShowMessage, cut on a character boundary to fit.
extern char g_MenuMessageText[80];
