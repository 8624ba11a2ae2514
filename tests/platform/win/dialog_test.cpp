// Dialogs, message boxes and controls.
#include <algorithm>
#include <cstring>

#include "platform/win/commctrl.h"
#include "tests/platform/win/win_fixture.h"

namespace {

using DialogTest = WinTest;

// A parse error is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The test then carries on with whatever was parsed.
host::DriveScript Script(const std::string& text) {
  host::DriveScript s;
  std::string err;
  EXPECT_TRUE(host::ParseDrive(text, &s, &err)) << err;
  return s;
}

// Timer procedures receive no user pointer, so they report through globals. These outlive a test
// and have to be reset before use.
int g_ticks = 0;
int g_ticksWhileDisabled = 0;
HWND g_owner = nullptr;
// Runs from inside the message box's own loop. Comparing the two counters afterwards shows whether
// the owner was disabled at each tick, not merely at some of them.
void TickProc(HWND, UINT, UINT_PTR, DWORD) {
  ++g_ticks;
  if (!IsWindowEnabled(g_owner)) ++g_ticksWhileDisabled;
  InvalidateRect(g_owner, nullptr, FALSE);  // the owner keeps painting under the box
}

}  // namespace

TEST_F(DialogTest, MessageBoxIsAnsweredFromTheScriptWhileATimerFires) {
  HWND h = MakeMain();
  Pump();
  g_owner = h;
  g_ticks = g_ticksWhileDisabled = 0;
  // The answer that ends the box comes at 500 ms, which leaves room for about ten ticks of 50 ms;
  // the check below asks for 8 to allow some slack.
  SetTimer(h, 1, 50, TickProc);
  // OK is not offered by a Yes/No box: reported and dropped; NO ends it.
  host_.LoadDrive(Script("limit 5000\n200 answer OK\n500 answer NO\n"));
  // Cleared after the setup, so the paints counted below are those that arrive while the box is
  // open.
  seen_.clear();
  EXPECT_EQ(MessageBoxA(h, "Do you want to quit the game?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_GE(g_ticks, 8);
  EXPECT_EQ(g_ticksWhileDisabled, g_ticks);
  EXPECT_TRUE(IsWindowEnabled(h));
  EXPECT_GE(MessagesTo(h, WM_PAINT, WM_PAINT).size(), 5u);
  EXPECT_GE(host_.Milliseconds(), host::HeadlessHost::kStartMs + 500);
}

// With no script and no queued answer the box must not wait for ever: it returns its default
// button, which MB_DEFBUTTON2 makes the second one, No. A queued answer takes precedence over that
// default.
TEST_F(DialogTest, MessageBoxWithNothingToAnswerItTakesItsDefaultButton) {
  HWND h = MakeMain();
  Pump();
  EXPECT_EQ(MessageBoxA(h, "x", nullptr, MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "x", "c", MB_OK), IDOK);
  // Queued before the call, because MessageBoxA does not return until it has been answered.
  host_.PushAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxA(h, "x", "c", MB_OKCANCEL), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(h));
  EXPECT_EQ(GetActiveWindow(), h);
}

namespace {
host::HeadlessHost* g_host = nullptr;
PixelView g_seenFrame;
// The frame is taken before the answer is pushed, since the answer closes the box and its window.
// The timer was set without a window, so it is known only by the id passed in here and is killed
// with a null window.
void LookProc(HWND, UINT, UINT_PTR id, DWORD) {
  g_seenFrame = g_host->LastFrame();
  g_host->PushAnswer(IDOK);
  KillTimer(nullptr, id);
}
}  // namespace

// No main window is created here, so the box has nothing to appear over. LookProc records what the
// host shows meanwhile, and only the size of that frame is examined after the box has closed.
TEST_F(DialogTest, AMessageBoxWithoutAVisibleMainWindowHasAHostWindowOfItsOwn) {
  host_.LoadDrive(Script("limit 1000\n"));
  g_host = &host_;
  g_seenFrame = PixelView();
  SetTimer(nullptr, 0, 100, LookProc);
  EXPECT_EQ(MessageBoxA(nullptr, "Could not run in full screen mode.", "Error", MB_OK | MB_ICONHAND), IDOK);
  // While it was open the host showed the box's own window, not a main frame.
  EXPECT_GT(g_seenFrame.width, 150);
  EXPECT_LT(g_seenFrame.width, 640);
  EXPECT_LT(g_seenFrame.height, 200);
  EXPECT_FALSE(host_.MainWindowShown());
}

namespace {

// WS_GROUP on 11 and 13 splits the radio buttons into two groups, {11, 12} and {13}. The order of
// the entries is also the tab order, so OK is the next tab stop after the edit box.
const DialogItemTemplate kItems[] = {
    {"Button", "&Box", 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 5, 5, 60, 10},
    {"Button", "A", 11, BS_AUTORADIOBUTTON | WS_GROUP, 0, 5, 20, 30, 10},
    {"Button", "B", 12, BS_AUTORADIOBUTTON, 0, 40, 20, 30, 10},
    {"Button", "C", 13, BS_AUTORADIOBUTTON | WS_GROUP, 0, 75, 20, 30, 10},
    {"Edit", "", 20, ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 35, 80, 12},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 5, 60, 40, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 50, 60, 40, 14},
};
const DialogTemplate kDialog = {"Test", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 120, 80,
                                "MS Sans Serif", 9, kItems, (int)std::size(kItems)};

// Filled by TestDlgProc and read by the tests once the dialog is gone. Each test assigns a fresh
// DlgLog before creating its dialog.
struct DlgLog {
  LPARAM initParam = 0;
  std::vector<int> commands;
  UINT box = 0;
  std::string edit;
} g_dlg;

INT_PTR TestDlgProc(HWND d, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    g_dlg.initParam = lp;
    // Stored now and checked when the dialog ends, to show that the per-dialog value survives in
    // between.
    SetWindowLongPtrA(d, DWLP_USER, 77);
    return TRUE;
  }
  if (m == WM_COMMAND) {
    // The notification code is in the high word and the control id in the low word. BN_CLICKED is
    // 0, so a command that carries no notification code is recorded as well.
    if (HIWORD(wp) == BN_CLICKED) g_dlg.commands.push_back(LOWORD(wp));
    if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
      // The controls are read before EndDialog, because they disappear with the dialog.
      g_dlg.box = IsDlgButtonChecked(d, 10);
      char buf[32];
      GetDlgItemTextA(d, 20, buf, sizeof buf);
      g_dlg.edit = buf;
      EXPECT_EQ(GetWindowLongPtrA(d, DWLP_USER), 77);
      // 41 and 42 differ from the button ids, so a caller that sees them knows the result came
      // from EndDialog and not from the button pressed.
      EndDialog(d, LOWORD(wp) == IDOK ? 41 : 42);
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST_F(DialogTest, ModalDialogRunsOnScriptedClicksAndEndsWithItsResult) {
  ASSERT_TRUE(RegisterDialogResource(109, &kDialog));
  HWND h = MakeMain();
  Pump();
  g_dlg = DlgLog();
  // The answers are queued first because DialogBoxParamA blocks until the dialog ends. They are
  // used up in order, one click each, and IDOK must come last as it closes the dialog.
  host_.PushAnswer(10);  // tick the box
  host_.PushAnswer(12);  // radio B
  host_.PushAnswer(IDOK);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(109), h, TestDlgProc, 1234), 41);
  EXPECT_EQ(g_dlg.initParam, 1234);
  EXPECT_EQ(g_dlg.box, (UINT)BST_CHECKED);
  EXPECT_EQ(g_dlg.commands, (std::vector<int>{10, 12, IDOK}));
  EXPECT_TRUE(IsWindowEnabled(h));
  // No resource is registered under 999, so creation fails with -1, a value TestDlgProc does not
  // use as a result.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), h, TestDlgProc, 0), -1);
}

// Drives a modeless dialog with queued input only. Its steps build on each other: the text typed
// first is still in the edit box when Return ends the dialog and TestDlgProc reads it.
TEST_F(DialogTest, DialogKeysTypingTabEscapeAndReturn) {
  ASSERT_TRUE(RegisterDialogResource(109, &kDialog));
  HWND h = MakeMain();
  Pump();
  g_dlg = DlgLog();
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(109), h, TestDlgProc, 0);
  ASSERT_NE(d, nullptr);
  ShowWindow(d, SW_SHOW);
  HWND edit = GetDlgItem(d, 20);
  SetFocus(edit);
  // A message may destroy the dialog while the queue is being drained, so IsWindow is tested
  // before each use of d. Whatever IsDialogMessageA does not consume takes the ordinary translate
  // and dispatch route.
  auto pumpDialog = [&] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsWindow(d) || !IsDialogMessageA(d, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
  };
  host::Event t;
  t.type = host::EventType::Text;
  std::strcpy(t.text, "ab\xE3\x81\x82");  // "ab" and a double-byte character
  host_.PushEvent(t);
  Key(host::EventType::KeyDown, VK_BACK);  // removes the whole double-byte character
  Key(host::EventType::KeyDown, VK_TAB);   // on to OK
  pumpDialog();
  char buf[16];
  GetWindowTextA(edit, buf, sizeof buf);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK));
  // Alt and an underlined letter click that control.
  Key(host::EventType::KeyDown, VK_MENU);
  // This reaches the check box, whose label is "&Box". The radio button labelled "B" has no
  // ampersand and therefore no access key.
  Key(host::EventType::KeyDown, 'B');
  Key(host::EventType::KeyUp, 'B');
  Key(host::EventType::KeyUp, VK_MENU);
  pumpDialog();
  EXPECT_EQ(IsDlgButtonChecked(d, 10), (UINT)BST_CHECKED);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 10));
  // The access key has already logged a click on 10, which would otherwise precede IDOK in the
  // list checked below.
  g_dlg.commands.clear();
  // Return presses the default button; the modeless dialog goes away when it ends.
  Key(host::EventType::KeyDown, VK_RETURN);
  pumpDialog();
  EXPECT_EQ(g_dlg.commands, (std::vector<int>{IDOK}));
  EXPECT_EQ(g_dlg.edit, "ab");
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(GetFocus(), h);
}

TEST_F(DialogTest, ButtonsCheckBoxesAndRadioGroups) {
  ASSERT_TRUE(RegisterDialogResource(109, &kDialog));
  HWND h = MakeMain();
  g_dlg = DlgLog();
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(109), h, TestDlgProc, 0);
  ASSERT_NE(d, nullptr);
  // An automatic check box toggles itself, so two clicks bring it back to unchecked. The
  // disabled-button check further down relies on that state.
  SendDlgItemMessageA(d, 10, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(d, 10), (UINT)BST_CHECKED);
  SendDlgItemMessageA(d, 10, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(d, 10), (UINT)BST_UNCHECKED);
  // Auto radio buttons clear the others of their group only.
  SendDlgItemMessageA(d, 13, BM_CLICK, 0, 0);
  // 13 was checked first, so it must survive these two clicks: 12 clears 11, its group mate, and
  // leaves 13 alone.
  SendDlgItemMessageA(d, 11, BM_CLICK, 0, 0);
  SendDlgItemMessageA(d, 12, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(d, 11), 0u);
  EXPECT_EQ(IsDlgButtonChecked(d, 12), (UINT)BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 13), (UINT)BST_CHECKED);
  // Unlike a click, this call works on the id range 11 to 13 and ignores the groups, so 13 is
  // cleared too.
  CheckRadioButton(d, 11, 13, 11);
  EXPECT_EQ(IsDlgButtonChecked(d, 11), (UINT)BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 13), 0u);
  // A disabled button refuses clicks.
  EnableWindow(GetDlgItem(d, 10), FALSE);
  // Empties the log of the earlier clicks, so that any entry found afterwards must come from the
  // disabled button.
  g_dlg.commands.clear();
  SendDlgItemMessageA(d, 10, BM_CLICK, 0, 0);
  EXPECT_TRUE(g_dlg.commands.empty());
  EXPECT_EQ(IsDlgButtonChecked(d, 10), 0u);
  // The value travels as unsigned, and the last argument makes it signed text, "-12". Read back as
  // signed it succeeds; read as unsigned the minus sign makes it fail, which must turn ok from
  // TRUE to FALSE.
  EXPECT_TRUE(SetDlgItemInt(d, 20, (UINT)-12, TRUE));
  BOOL ok = FALSE;
  EXPECT_EQ((int)GetDlgItemInt(d, 20, &ok, TRUE), -12);
  EXPECT_TRUE(ok);
  GetDlgItemInt(d, 20, &ok, FALSE);
  EXPECT_FALSE(ok);
  DestroyWindow(d);
}

// The height of 6 + 14 * 4 leaves room for four lines of 14 pixels. Ten lines ending in a line
// break plus "last" make 11, so the first visible line can be at most 11 - 4 = 7.
TEST_F(DialogTest, ReadOnlyMultiLineEditScrollsWithinItsLines) {
  HWND h = MakeMain();
  HWND e = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                           10, 10, 200, 6 + 14 * 4, h, (HMENU)1, nullptr, nullptr);
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "last";
  SetWindowTextA(e, text.c_str());
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 11);
  struct Case {
    // Each scroll is relative and starts where the one before it stopped: 0 + 3 = 3, 3 + 100 stops
    // at 7, 7 - 2 = 5, and 5 - 100 stops at 0. Reordering the cases changes the expected values.
    int scroll, wantFirst;
  } cases[] = {{3, 3}, {100, 7}, {-2, 5}, {-100, 0}};
  for (const Case& c : cases) {
    SendMessageA(e, EM_LINESCROLL, 0, c.scroll);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), c.wantFirst) << c.scroll;
  }
  SetFocus(e);
  host::Event t;
  t.type = host::EventType::Text;
  std::strcpy(t.text, "x");
  host_.PushEvent(t);
  Pump();
  // The text is 10 * 8 + 4 = 84 characters long, so it fits and the comparison covers all of it.
  char buf[128];
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_EQ(buf, text);  // typing does not change a read-only box
}

namespace {

std::vector<WPARAM> g_scrolls;
// Thumb codes carry the position in the high word, so their whole value is kept. Other codes are
// cut down to the low word, which lets the tests compare them with the plain TB_ constants.
LRESULT ScrollRecorder(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_HSCROLL) g_scrolls.push_back(LOWORD(w) == TB_THUMBTRACK || LOWORD(w) == TB_THUMBPOSITION ? w : LOWORD(w));
  return DefWindowProcA(h, m, w, l);
}

}  // namespace

TEST_F(DialogTest, TrackbarDragPageAndKeysSendTheirCodesAndEndTrack) {
  HWND h = MakeMain();
  // The recorder takes the place of the main window's procedure, so the notifications the trackbar
  // sends to its parent end up in g_scrolls.
  SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)ScrollRecorder);
  // 216 pixels wide: the channel runs from x 8 to 208, 2 pixels per step of 0..100.
  HWND tb = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 100, 216, 30,
                            h, (HMENU)3, nullptr, nullptr);
  SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
  SendMessageA(tb, TBM_SETPOS, TRUE, 50);
  SendMessageA(tb, TBM_SETPAGESIZE, 0, 10);
  Pump();
  g_scrolls.clear();
  // Drag the thumb from 50 (x 108) to 60 and then to 70 outside the control's height.
  Mouse(host::EventType::MouseDown, 100 + 108, 111);
  Mouse(host::EventType::MouseMove, 100 + 128, 111);
  // With the control's left edge at 100, position p lies at x = 100 + 8 + 2 * p, so 60 is at 228
  // and 70 at 248. y = 300 is far below the control, so this move arrives only because the
  // trackbar holds the capture.
  Mouse(host::EventType::MouseMove, 100 + 148, 300);
  Mouse(host::EventType::MouseUp, 100 + 148, 300);
  Pump();
  // Pressing the button on the thumb sends nothing by itself; the list starts with the first move.
  // The release reports the final position and then the end of tracking.
  std::vector<WPARAM> drag = {MAKEWPARAM(TB_THUMBTRACK, 60), MAKEWPARAM(TB_THUMBTRACK, 70),
                              MAKEWPARAM(TB_THUMBPOSITION, 70), TB_ENDTRACK};
  EXPECT_EQ(g_scrolls, drag);
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 70);
  EXPECT_EQ(GetCapture(), nullptr);
  // A click left of the thumb pages down the value; keys move by lines.
  g_scrolls.clear();
  // x = 20 corresponds to position 6, left of the thumb at 70, so the value drops by the page size
  // of 10. The keys then step it up and jump to the end, 100.
  Mouse(host::EventType::MouseDown, 100 + 20, 111);
  Mouse(host::EventType::MouseUp, 100 + 20, 111);
  Key(host::EventType::KeyDown, VK_RIGHT);
  Key(host::EventType::KeyUp, VK_RIGHT);
  Key(host::EventType::KeyDown, VK_END);
  Key(host::EventType::KeyUp, VK_END);
  Pump();
  std::vector<WPARAM> rest = {TB_PAGEUP, TB_ENDTRACK, TB_LINEDOWN, TB_ENDTRACK, TB_BOTTOM, TB_ENDTRACK};
  EXPECT_EQ(g_scrolls, rest);
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 100);
  // Positions are clamped to the range.
  SendMessageA(tb, TBM_SETPOS, TRUE, 1000);
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 100);
  // Shrinking the range must pull the current position along, from 100 down to 20.
  SendMessageA(tb, TBM_SETRANGEMAX, TRUE, 20);
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 20);
}

namespace {

// Holds what LabelParent saw as well as the answers it gives. refuseBegin is returned for the
// begin notification, where true forbids the edit; keep is returned for the end, where true
// accepts the new text.
struct LabelLog {
  std::vector<UINT> codes;
  std::vector<std::string> endTexts;  // "(null)" for a cancelled edit
  bool refuseBegin = false;
  bool keep = true;
} g_label;

// The structure begins with the common notification header, so its code can be read before it is
// known whether the rest applies. Both label codes are logged before they are answered, so a
// refused edit still leaves its begin entry.
LRESULT LabelParent(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY) {
    auto* info = (NMLVDISPINFOA*)l;
    if (info->hdr.code == LVN_BEGINLABELEDITA) {
      g_label.codes.push_back(info->hdr.code);
      // The edit box can be taken while the edit begins.
      EXPECT_NE(SendMessageA(info->hdr.hwndFrom, LVM_GETEDITCONTROL, 0, 0), 0);
      return g_label.refuseBegin;
    }
    if (info->hdr.code == LVN_ENDLABELEDITA) {
      g_label.codes.push_back(info->hdr.code);
      // The text is copied into a string because the pointer is the control's. A null pointer
      // means a cancelled edit and is logged as a marker, since a string cannot be built from
      // null.
      g_label.endTexts.push_back(info->item.pszText ? info->item.pszText : "(null)");
      return g_label.keep;
    }
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// The row goes in wParam and the column in the structure. The buffer starts zeroed, so a row the
// list does not have yields an empty string.
std::string ItemText(HWND lv, int row, int sub) {
  char buf[64] = {};
  LVITEMA it = {};
  it.iSubItem = sub;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(lv, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&it);
  return buf;
}

}  // namespace

TEST_F(DialogTest, ListViewLabelEditRoundTrip) {
  HWND h = MakeMain();
  SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)LabelParent);
  HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS, 0, 0,
                            300, 200, h, (HMENU)1004, nullptr, nullptr);
  LVCOLUMNA col = {};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 30;
  col.pszText = (LPSTR) "Var";
  EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, 0, (LPARAM)&col), 0);
  col.cx = 200;
  col.pszText = (LPSTR) "Name";
  EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, 1, (LPARAM)&col), 1);
  for (int i = 0; i < 3; ++i) {
    LVITEMA it = {};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    std::string v = std::to_string(i);
    it.pszText = v.data();
    EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, (LPARAM)&it), i);
    // The same structure is used again to fill the second column; for this message the row comes
    // from wParam.
    it.iSubItem = 1;
    it.pszText = (LPSTR) "Money";
    SendMessageA(lv, LVM_SETITEMTEXTA, (WPARAM)i, (LPARAM)&it);
  }
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(ItemText(lv, 2, 1), "Money");
  g_label = LabelLog();
  // Kept: Return ends the edit with the typed text, which the parent accepts.
  HWND edit = (HWND)SendMessageA(lv, LVM_EDITLABELA, 1, 0);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ((HWND)SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0), edit);
  EXPECT_EQ(GetFocus(), edit);
  host::Event t;
  t.type = host::EventType::Text;
  std::strcpy(t.text, "500");
  host_.PushEvent(t);
  Key(host::EventType::KeyDown, VK_RETURN);
  Pump();
  EXPECT_FALSE(IsWindow(edit));
  // The row's label was "1", so "500" rather than "1500" shows that typing replaces the old label
  // as a whole.
  EXPECT_EQ(ItemText(lv, 1, 0), "500");
  // Escape cancels: the end notification has no text and the label stays.
  edit = (HWND)SendMessageA(lv, LVM_EDITLABELA, 2, 0);
  ASSERT_NE(edit, nullptr);
  host_.PushEvent(t);
  Key(host::EventType::KeyDown, VK_ESCAPE);
  Pump();
  EXPECT_EQ(ItemText(lv, 2, 0), "2");
  // A parent that answers 0 at the end keeps the old label; one that refuses the beginning
  // gets no edit box at all.
  g_label.keep = false;
  edit = (HWND)SendMessageA(lv, LVM_EDITLABELA, 0, 0);
  host_.PushEvent(t);
  Key(host::EventType::KeyDown, VK_RETURN);
  Pump();
  EXPECT_EQ(ItemText(lv, 0, 0), "0");
  g_label.refuseBegin = true;
  EXPECT_EQ((HWND)SendMessageA(lv, LVM_EDITLABELA, 0, 0), nullptr);
  // Four begins but only three ends: the refused edit is announced, yet it has nothing to finish.
  std::vector<UINT> codes = {LVN_BEGINLABELEDITA, LVN_ENDLABELEDITA, LVN_BEGINLABELEDITA,
                             LVN_ENDLABELEDITA, LVN_BEGINLABELEDITA, LVN_ENDLABELEDITA,
                             LVN_BEGINLABELEDITA};
  EXPECT_EQ(g_label.codes, codes);
  EXPECT_EQ(g_label.endTexts, (std::vector<std::string>{"500", "(null)", "500"}));
  // Rows and columns outside the list answer failure.
  EXPECT_EQ(ItemText(lv, 7, 0), "");
  LVITEMA bad = {};
  bad.iItem = 9;
  bad.mask = LVIF_TEXT;
  EXPECT_FALSE(SendMessageA(lv, LVM_SETITEMA, 0, (LPARAM)&bad));
  EXPECT_FALSE(SendMessageA(lv, LVM_DELETEITEM, 5, 0));
}

namespace {

WNDPROC g_previous = nullptr;
std::vector<std::string> g_hints;
// Tells the pointer's entry from its exit. It compares the cursor's screen position with the
// window rectangle, right and bottom edges excluded. Once inside it takes the capture, without
// which the move that leaves the control would go to another window.
LRESULT HintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_MOUSEMOVE && !(w & MK_LBUTTON)) {
    RECT r;
    POINT p;
    GetWindowRect(h, &r);
    GetCursorPos(&p);
    bool in = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    if (in) {
      g_hints.push_back("show");
      SetCapture(h);
    } else {
      g_hints.push_back("clear");
      ReleaseCapture();
    }
  }
  // Everything is passed on, moves included, so the button keeps its normal behaviour.
  return CallWindowProcA(g_previous, h, m, w, l);
}

}  // namespace

TEST_F(DialogTest, SubclassedControlsSeeTheMouseLeaveThroughCapture) {
  HWND h = MakeMain();
  HWND b = CreateWindowExA(0, "Button", "Full", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 50, 50, 100, 20,
                           h, (HMENU)1001, nullptr, nullptr);
  g_previous = (WNDPROC)SetWindowLongPtrA(b, GWLP_WNDPROC, (LONG_PTR)HintProc);
  g_hints.clear();
  // The button covers x 50 to 150 and y 50 to 70. The first move is inside and takes the capture,
  // the second is outside and releases it, and the third goes elsewhere, so "clear" is logged
  // once.
  Mouse(host::EventType::MouseMove, 60, 55);
  Mouse(host::EventType::MouseMove, 300, 300);
  Mouse(host::EventType::MouseMove, 310, 300);
  Pump();
  EXPECT_EQ(g_hints, (std::vector<std::string>{"show", "clear"}));
  EXPECT_EQ(GetCapture(), nullptr);
  // The old procedure still works behind the new one.
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
}

namespace {

std::vector<UINT> g_modeless;
INT_PTR ModelessProc(HWND d, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) {
    // Placed and shown without activation; the main window stays active.
    SetWindowPos(d, nullptr, 500, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(d, SW_SHOWNOACTIVATE);
    // FALSE stops the dialog from setting a default focus, in keeping with showing it without
    // activation.
    return FALSE;
  }
  // One list holds two kinds of entry, the message number for WM_USER and the control id for a
  // click, so their relative order can be checked.
  if (m == WM_USER || (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED)) g_modeless.push_back(m == WM_USER ? m : LOWORD(wp));
  if (m == WM_CLOSE) {
    EndDialog(d, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST_F(DialogTest, AModelessDialogHasAHostWindowOfItsOwnAndTheGameRunsOn) {
  // Static storage keeps the addresses given to the registration valid after the test returns.
  static const DialogItemTemplate items[] = {
      {"Button", "Go", 5, BS_PUSHBUTTON, 0, 0, 0, 40, 14},
  };
  static const DialogTemplate t = {"Variable list", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                   WS_EX_TOOLWINDOW, 0, 0, 110, 80, "MS Sans Serif", 9, items, 1};
  ASSERT_TRUE(RegisterDialogResource(114, &t));
  HWND h = MakeMain();
  Pump();
  g_modeless.clear();
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(114), h, ModelessProc, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsWindowVisible(d));
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_TRUE(IsWindowEnabled(h));  // not modal
  // Sent rather than posted, so it is logged at once, ahead of the click queued below.
  SendMessageA(d, WM_USER, 0, 0);
  Pump();
  // The button at the dialog's client (5, 5), in the dialog's own host window (id 1).
  host::Event e;
  e.window = 1;
  e.x = 5;
  e.y = 5;
  e.type = host::EventType::MouseDown;
  host_.PushEvent(e);
  e.type = host::EventType::MouseUp;
  host_.PushEvent(e);
  Pump();
  EXPECT_EQ(g_modeless, (std::vector<UINT>{WM_USER, 5}));
  PixelView f = host_.LastFrame();
  RECT c;
  GetClientRect(d, &c);
  // The host's frame matches the dialog's client area, so the host window shows the client without
  // the dialog's caption or border.
  EXPECT_EQ(f.width, c.right);
  EXPECT_EQ(f.height, c.bottom);
  // Its close button ends it; the main window stays.
  e.type = host::EventType::CloseRequest;
  // The event still names window 1, so the request reaches the dialog, whose procedure ends it on
  // WM_CLOSE, and not the main window.
  host_.PushEvent(e);
  Pump();
  EXPECT_FALSE(IsWindow(d));
  EXPECT_TRUE(IsWindow(h));
}

namespace {
INT_PTR FocusItselfProc(HWND d, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    SetFocus(GetDlgItem(d, 20));
    return FALSE;  // the procedure placed the focus
  }
  return FALSE;
}
// Gets no dialog handle, so it finds the dialog as the parent of the focused control. That control
// must be the edit box, 20, and not the first tab stop, 10. The timer is killed first so that it
// fires only once.
void EndSoon(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 20);
  EndDialog(GetParent(GetFocus()), 5);
}
}  // namespace

TEST_F(DialogTest, InitDialogAnsweringFalseKeepsTheFocusItPlaced) {
  ASSERT_TRUE(RegisterDialogResource(109, &kDialog));
  HWND h = MakeMain();
  Pump();
  host::DriveScript s;
  std::string err;
  ASSERT_TRUE(host::ParseDrive("limit 1000\n", &s, &err));
  host_.LoadDrive(s);
  // Set before the dialog opens, because DialogBoxParamA blocks and only a callback from its loop
  // can end it. The result 5 shows that EndSoon did so.
  SetTimer(nullptr, 0, 50, EndSoon);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(109), h, FocusItselfProc, 0), 5);
}
