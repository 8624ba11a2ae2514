// Calls not built yet: they answer failure.
#include "platform/win/commctrl.h"
#include "platform/win/internal.h"

namespace win {
void ResetDialogs() {}
void InstallDCHooks();
// Installs the DC hooks and registers no class itself.
void RegisterBuiltInClasses() { InstallDCHooks(); }
bool TakeAnswerForDialog(Window*) { return false; }
bool IsTransparentToMouse(Window*) { return false; }
bool DialogWord(Window*, int, LONG_PTR**) { return false; }
void DrawNonClient(Window*) {}
}  // namespace win

BOOL RegisterDialogResource(int, const DialogTemplate*) { return FALSE; }
// The answer is -1 because a dialog may itself end with 0, so 0 could be taken for a real result.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }
HWND CreateDialogParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return nullptr; }
BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
LRESULT DefDlgProcA(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
BOOL IsDialogMessageA(HWND, LPMSG) { return FALSE; }
HWND GetDlgItem(HWND, int) { return nullptr; }
int GetDlgCtrlID(HWND h) { return (int)GetWindowLongPtrA(h, GWLP_ID); }
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
BOOL SetDlgItemTextA(HWND, int, LPCSTR) { return FALSE; }
// The buffer becomes an empty string, so a caller that ignores the 0 still reads terminated text.
// A null buffer or a size of 0 is left untouched.
UINT GetDlgItemTextA(HWND, int, LPSTR out, int size) {
  if (out && size > 0) out[0] = 0;
  return 0;
}
BOOL SetDlgItemInt(HWND, int, UINT, BOOL) { return FALSE; }
UINT GetDlgItemInt(HWND, int, BOOL* ok, BOOL) {
  // A returned 0 could also be a number in the box; only this flag tells the two apart.
  if (ok) *ok = FALSE;
  return 0;
}
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return 0; }
BOOL CheckRadioButton(HWND, int, int, int) { return FALSE; }
BOOL MapDialogRect(HWND, LPRECT) { return FALSE; }
// Low word 6 is the horizontal base and high word 13 the vertical one, so 4 horizontal units make
// 6 pixels and 8 vertical ones 13.
LONG GetDialogBaseUnits() { return MAKELONG(6, 13); }
// 0 is no button's id, since they start at IDOK (1).
int MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return 0; }
BOOL MessageBeep(UINT) { return TRUE; }
void InitCommonControls() {}

namespace win {
void ResetAccelerators();
void ResetText();
void ResetForTests() {
  ResetPainting();
  ResetWindows();
  ResetQueue();
  ResetCursors();
  ResetInstanceLocks();
  ResetMenus();
  ResetAccelerators();
  ResetText();
  ResetDialogs();
}
}  // namespace win
