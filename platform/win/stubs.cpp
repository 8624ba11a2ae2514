// Calls not built yet: they answer failure.
#include "platform/win/commctrl.h"
#include "platform/win/internal.h"

namespace win {
bool MenuBarHitTest(Window*, POINT, int*) { return false; }
void RunMenuBarLoop(Window*, int, bool, WPARAM) {}
int MenuBarHeightOf(Window* w) { return w && w->menu ? kMenuBarHeight : 0; }
void PaintMenuBar(Window*, const PixelView&, int, int) {}
void PaintOpenMenus(const PixelView&, int, int) {}
void ForgetMenusOf(Window*) {}
void ResetMenus() {}
void ResetDialogs() {}
void InstallDCHooks();
void RegisterBuiltInClasses() { InstallDCHooks(); }
bool TakeAnswerForDialog(Window*) { return false; }
bool IsTransparentToMouse(Window*) { return false; }
bool DialogWord(Window*, int, LONG_PTR**) { return false; }
void DrawNonClient(Window*) {}
}  // namespace win

BOOL RegisterMenuResource(int, const MenuTemplateItem*, int) { return FALSE; }
HMENU LoadMenuA(HINSTANCE, LPCSTR) { return nullptr; }
HMENU CreateMenu() { return nullptr; }
HMENU CreatePopupMenu() { return nullptr; }
BOOL DestroyMenu(HMENU) { return FALSE; }
BOOL SetMenu(HWND, HMENU) { return FALSE; }
HMENU GetMenu(HWND) { return nullptr; }
BOOL DrawMenuBar(HWND) { return FALSE; }
HMENU GetSubMenu(HMENU, int) { return nullptr; }
int GetMenuItemCount(HMENU) { return -1; }
UINT GetMenuItemID(HMENU, int) { return (UINT)-1; }
UINT GetMenuState(HMENU, UINT, UINT) { return (UINT)-1; }
int GetMenuStringA(HMENU, UINT, LPSTR, int, UINT) { return 0; }
BOOL AppendMenuA(HMENU, UINT, UINT_PTR, LPCSTR) { return FALSE; }
BOOL InsertMenuA(HMENU, UINT, UINT, UINT_PTR, LPCSTR) { return FALSE; }
BOOL ModifyMenuA(HMENU, UINT, UINT, UINT_PTR, LPCSTR) { return FALSE; }
BOOL DeleteMenu(HMENU, UINT, UINT) { return FALSE; }
BOOL RemoveMenu(HMENU, UINT, UINT) { return FALSE; }
UINT EnableMenuItem(HMENU, UINT, UINT) { return (UINT)-1; }
DWORD CheckMenuItem(HMENU, UINT, UINT) { return (DWORD)-1; }
BOOL TrackPopupMenu(HMENU, UINT, int, int, int, HWND, LPCRECT) { return FALSE; }
HMENU GetSystemMenu(HWND, BOOL) { return nullptr; }
BOOL RegisterAcceleratorResource(int, const ACCEL*, int) { return FALSE; }
HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR) { return nullptr; }
HACCEL CreateAcceleratorTableA(const ACCEL*, int) { return nullptr; }
BOOL DestroyAcceleratorTable(HACCEL) { return FALSE; }
int TranslateAcceleratorA(HWND, HACCEL, LPMSG) { return 0; }
BOOL RegisterDialogResource(int, const DialogTemplate*) { return FALSE; }
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }
HWND CreateDialogParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return nullptr; }
BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
LRESULT DefDlgProcA(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
BOOL IsDialogMessageA(HWND, LPMSG) { return FALSE; }
HWND GetDlgItem(HWND, int) { return nullptr; }
int GetDlgCtrlID(HWND h) { return (int)GetWindowLongPtrA(h, GWLP_ID); }
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
BOOL SetDlgItemTextA(HWND, int, LPCSTR) { return FALSE; }
UINT GetDlgItemTextA(HWND, int, LPSTR out, int size) {
  if (out && size > 0) out[0] = 0;
  return 0;
}
BOOL SetDlgItemInt(HWND, int, UINT, BOOL) { return FALSE; }
UINT GetDlgItemInt(HWND, int, BOOL* ok, BOOL) {
  if (ok) *ok = FALSE;
  return 0;
}
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return 0; }
BOOL CheckRadioButton(HWND, int, int, int) { return FALSE; }
BOOL MapDialogRect(HWND, LPRECT) { return FALSE; }
LONG GetDialogBaseUnits() { return MAKELONG(6, 13); }
int MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return 0; }
BOOL MessageBeep(UINT) { return TRUE; }
void InitCommonControls() {}

namespace win {
void ResetForTests() {
  ResetPainting();
  ResetWindows();
  ResetQueue();
  ResetCursors();
  ResetInstanceLocks();
  ResetMenus();
  ResetDialogs();
}
}  // namespace win
