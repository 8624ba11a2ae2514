// The demo program of the window layer (see demo.h).
#include "tests/platform/demo/demo.h"

#include <cstring>
#include <vector>

#include "platform/sys/text.h"
#include "platform/win/commctrl.h"
#include "platform/win/win.h"

namespace demo {

namespace {

// Builds a small windowed program out of resources registered in memory, and records what its user
// does so that a caller can inspect it. Start registers the menu, accelerators, picture and
// dialog, then creates the main window; Run, called after Start succeeds, pumps messages until the
// quit message. Menu choices and shortcut keys both reach MainProc as commands, and one of them
// opens the modal dialog served by DialogProc. Both procedures write their outcomes into one
// shared record, which Seen exposes.
constexpr int kMenuId = 102, kAccelId = 104, kDialogId = 200, kPictureId = 119;
constexpr int kCmdDialog = 40077, kCmdQuit = 40001, kCmdAbout = 40005;
constexpr int kCheck = 1001, kRadioLow = 1002, kRadioHigh = 1003, kEdit = 1004, kTrack = 1005,
              kLog = 1006, kList = 1007, kMessage = 1010, kText = 1011, kPicture = 1012,
              kGroup = 1013;

Results g_seen;
HWND g_main = nullptr;
HACCEL g_accel = nullptr;
std::string g_strings[8];

// The converted text stays in slot i, so the returned pointer holds only until that slot is filled
// again. Strings needed in one call must use different slots, as the message text in 0 and its
// caption in 1 do.
const char* S(int i, const char* utf8) {
  g_strings[i] = Sjis(utf8);
  return g_strings[i].c_str();
}

// A 32 x 32 24-bit bottom-up BMP: a colour ramp with a dark border.
std::vector<uint8_t> PictureBmp() {
  // A row takes 32 * 3 = 96 bytes, already a multiple of 4, so the row padding BMP requires is
  // zero. Another width could need padding here and in the pixel offset below.
  const int w = 32, h = 32, row = w * 3;
  std::vector<uint8_t> b(54 + (size_t)row * h);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, (uint32_t)b.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stored bottom first: the top row, y = 0, goes to file row 31 and starts at 54 +
      // 31 * 96 = 3030.
      uint8_t* p = &b[54 + (size_t)(h - 1 - y) * row + x * 3];
      bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      p[0] = edge ? 40 : (uint8_t)(255 - y * 8);  // blue
      p[1] = edge ? 40 : (uint8_t)(x * 8);        // green
      p[2] = edge ? 40 : (uint8_t)(y * 8);        // red
    }
  return b;
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SendDlgItemMessageA(dlg, kTrack, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
      SendDlgItemMessageA(dlg, kTrack, TBM_SETTICFREQ, 10, 0);
      SendDlgItemMessageA(dlg, kTrack, TBM_SETPOS, TRUE, 40);
      // Clears every button in the id range before checking the last one, so the radio ids must
      // stay consecutive.
      CheckRadioButton(dlg, kRadioLow, kRadioHigh, kRadioHigh);
      SetDlgItemTextA(dlg, kLog,
                      "[Information]\r\nCPU Detected: demo\r\nMemory: 64 MB\r\nOS: Linux\r\n"
                      "Display Driver Name: ours\r\nDriver Version: 1.51\r\nline 7\r\nline 8\r\n"
                      "line 9\r\nline 10");
      HWND list = GetDlgItem(dlg, kList);
      LVCOLUMNA col = {};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      col.fmt = LVCFMT_LEFT;
      col.cx = 40;
      col.pszText = (LPSTR) "Var";
      SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
      col.cx = 120;
      col.pszText = (LPSTR) "Name";
      SendMessageA(list, LVM_INSERTCOLUMNA, 1, (LPARAM)&col);
      static const char* kNames[] = {"Clr_Flag", "Flag1", "Flag2", "Flag3", "Flag4", "Flag5",
                                     "Money", "Select", "MusicNo", "Sync", "NoRender", "Days"};
      // The bound must match the length of kNames. Row 3 gets "30" in the first column and "Flag3"
      // in the second.
      for (int i = 0; i < 12; ++i) {
        char num[8];
        std::snprintf(num, sizeof num, "%d", i * 10);
        LVITEMA it = {};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.pszText = num;
        SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&it);
        // The row has to exist before its second column can be set, so the same structure is
        // reused after the insert.
        it.iSubItem = 1;
        it.pszText = (LPSTR)kNames[i];
        SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)i, (LPARAM)&it);
      }
      return TRUE;
    }
    case WM_HSCROLL:
      if (LOWORD(wp) == TB_ENDTRACK) ++g_seen.trackEnd;
      // Asks the control for its position, because the scroll message carries one only for some
      // notification codes.
      g_seen.lastTrackPos = (int)SendDlgItemMessageA(dlg, kTrack, TBM_GETPOS, 0, 0);
      return TRUE;
    case WM_NOTIFY: {
      // The header comes first in the structure, so its code can be read for any notification; the
      // item is touched only once the code matches. A null text means the edit was cancelled.
      auto* info = (NMLVDISPINFOA*)lp;
      if (info->hdr.code == LVN_ENDLABELEDITA && info->item.pszText) {
        g_seen.editedLabel = info->item.pszText;
        // A dialog procedure's return value only says whether it handled the message, so the
        // answer to the list goes through this slot.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, TRUE);  // keep the new label
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kMessage:
          g_seen.boxResult = MessageBoxA(dlg, S(0, "設定を保存しますか？\r\nこの変更はすぐに反映されます。"),
                                         S(1, "確認"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          // The box is read while the dialog still exists, and for Cancel as well as OK. The id
          // given to EndDialog becomes the return value of DialogBoxParamA, which MainProc stores.
          g_seen.checked = IsDlgButtonChecked(dlg, kCheck) == BST_CHECKED;
          EndDialog(dlg, LOWORD(wp));
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    RECT r;
    GetClientRect(h, &r);
    // A night-blue field with lighter bands.
    for (int y = 0; y < r.bottom; y += 16) {
      // The colour brightens downwards: at y = 464 green is 30 + 58 = 88 and blue is 70 + 77 =
      // 147.
      HBRUSH b = CreateSolidBrush(RGB(20, 30 + y / 8, 70 + y / 6));
      RECT band = {0, y, r.right, y + 16};
      FillRect(dc, &band, b);
      DeleteObject(b);
    }
    LOGFONTA lf = {};
    lf.lfHeight = 24;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    HFONT f = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    std::string title = Sjis("クイロン — 窓の試験");
    // The dark copy, offset by two pixels, must be drawn first so that the light title covers it
    // and leaves a shadow.
    SetTextColor(dc, RGB(16, 16, 16));
    TextOutA(dc, 22, 22, title.c_str(), (int)title.size());
    SetTextColor(dc, RGB(255, 230, 120));
    TextOutA(dc, 20, 20, title.c_str(), (int)title.size());
    // The font has to leave the device context before it is deleted. The line of text below is
    // therefore drawn in the context's original font.
    SelectObject(dc, old);
    DeleteObject(f);
    std::string line = Sjis("メニュー、ダイアログ、メッセージボックスの表示");
    SetTextColor(dc, RGB(230, 230, 255));
    TextOutA(dc, 20, 56, line.c_str(), (int)line.size());
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_COMMAND:
      // Counts every command sent to the main window, including ids with no case below. The
      // dialog's own commands go to DialogProc and are not counted.
      ++g_seen.menuCommands;
      switch (LOWORD(wp)) {
        case kCmdDialog:
          g_seen.dialogResult = (int)DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kDialogId), h, DialogProc, 0);
          return 0;
        case kCmdAbout:
          MessageBoxA(h, S(2, "ウィンドウ層の試験プログラム"), "About", MB_OK | MB_ICONINFORMATION);
          return 0;
        case kCmdQuit:
          // The default handler answers the close message by destroying the window, which posts
          // the quit message that ends Run.
          SendMessageA(h, WM_CLOSE, 0, 0);
          return 0;
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace

// Converts UTF-8 literals to the code page 932 bytes passed to the narrow-character window calls.
// The input must not be null, since its length is measured first.
std::string Sjis(const char* utf8) {
  std::string out;
  sys::Utf8ToCp932(utf8, std::strlen(utf8), &out);
  return out;
}

// The reference stays valid across calls to Start, which resets the record in place.
Results& Seen() { return g_seen; }

bool Start() {
  g_seen = Results();
  // The menu tree is flattened: a popup entry is followed by its items, and the end flag closes
  // that level. After Quit the list is back on the bar, and Help carries the flag itself as the
  // last entry there.
  static const MenuTemplateItem kMenu[] = {
      {MF_POPUP, 0, "&File"},
      {MF_GRAYED, 40100, "&Load"},
      {0, 40150, "&Save"},
      {MF_SEPARATOR, 0, nullptr},
      {MF_END, kCmdQuit, "&Quit\tAlt+F4"},
      {MF_POPUP, 0, "&Configuration"},
      {0, kCmdDialog, "&Sound Setup\tF8"},
      {MF_CHECKED | MF_END, 40066, "Dialog Skip\tF3"},
      {MF_POPUP | MF_END, 0, "&Help"},
      {MF_END, kCmdAbout, "About..."},
  };
  RegisterMenuResource(kMenuId, kMenu, (int)(sizeof kMenu / sizeof kMenu[0]));
  static const ACCEL kKeys[] = {{FVIRTKEY, VK_F8, kCmdDialog}, {FVIRTKEY | FALT, VK_F4, kCmdQuit}};
  RegisterAcceleratorResource(kAccelId, kKeys, 2);
  auto bmp = PictureBmp();
  // The dialog's picture control finds this bitmap through its text "#119", so that text and
  // kPictureId must change together.
  Gdi_RegisterBitmapResource(kPictureId, bmp.data(), bmp.size());

  // The control table is static and takes these strings' pointers just once, so the strings must
  // be static too and declared before it.
  static std::string jpLabel = Sjis("音量と表示を選んでください。日本語の文字も正しく出ます。");
  static std::string jpGroup = Sjis("画面");
  static const DialogItemTemplate kItems[] = {
      {"Button", jpGroup.c_str(), kGroup, BS_GROUPBOX, 0, 7, 6, 124, 50},
      {"Button", "&Full screen", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 14, 18, 100, 11},
      {"Button", "&Low", kRadioLow, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 14, 32, 48, 11},
      {"Button", "&High", kRadioHigh, BS_AUTORADIOBUTTON, 0, 66, 32, 48, 11},
      {"Static", jpLabel.c_str(), kText, SS_LEFT, 0, 7, 62, 124, 26},
      {"Static", "#119", kPicture, SS_BITMAP, 0, 140, 7, 22, 20},
      {"Edit", "Player One", kEdit, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 168, 10, 92, 13},
      {TRACKBAR_CLASSA, "", kTrack, TBS_AUTOTICKS | WS_TABSTOP, 0, 138, 32, 124, 18},
      {"Edit", "", kLog, ES_MULTILINE | ES_READONLY | WS_VSCROLL, WS_EX_CLIENTEDGE, 7, 92, 124, 52},
      {WC_LISTVIEWA, "", kList, LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS | WS_TABSTOP, WS_EX_CLIENTEDGE, 138, 56, 124, 88},
      {"Button", "&Message...", kMessage, BS_PUSHBUTTON | WS_TABSTOP, 0, 7, 152, 60, 15},
      {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 146, 152, 56, 15},
      {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 206, 152, 56, 15},
  };
  static const DialogTemplate kDialog = {"Sound Setup", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                                         0, 0, 0, 269, 173, "MS Sans Serif", 9, kItems,
                                         (int)(sizeof kItems / sizeof kItems[0])};
  RegisterDialogResource(kDialogId, &kDialog);

  WNDCLASSA wc = {};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "qlon-demo";
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  if (!RegisterClassA(&wc)) return false;
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r = {0, 0, 640, 480};
  // Enlarges the rectangle by frame, caption and menu bar so that the client area is 640 x 480.
  // Left and top can turn negative, hence the subtractions when the window is created.
  AdjustWindowRectEx(&r, style, TRUE, WS_EX_APPWINDOW);
  g_main = CreateWindowExA(WS_EX_APPWINDOW, "qlon-demo", "Quillon", style, 40, 30, r.right - r.left,
                           r.bottom - r.top, nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(kMenuId)),
                           nullptr, nullptr);
  if (!g_main) return false;
  g_accel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(kAccelId));
  ShowWindow(g_main, SW_SHOW);
  UpdateWindow(g_main);
  return true;
}

// Returns the code posted with the quit message, 0 from MainProc, or -1 if fetching a message
// fails.
int Run() {
  MSG m;
  for (;;) {
    BOOL r = GetMessageA(&m, nullptr, 0, 0);
    if (r == 0) return (int)m.wParam;
    if (r < 0) return -1;
    // A shortcut key has already been delivered as a command at this point, so it must not be
    // dispatched again as a keystroke.
    if (TranslateAcceleratorA(m.hwnd, g_accel, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace demo
