// The common controls the game uses: the trackbar (slider) and the list view in report mode.
#pragma once

#include "platform/win/win.h"

// Declares the messages, styles, notification codes and structures through which a program talks
// to the trackbar and list view window classes. A program sends the TBM_ and LVM_ messages to the
// control; the control answers its parent with scroll messages or with notifications that start
// with an NMHDR.
void InitCommonControls();

// ---- trackbar -------------------------------------------------------------------------------
#define TRACKBAR_CLASSA "msctls_trackbar32"
// Zero is the absence of TBS_VERT, so it cannot be tested with a bitwise and; the same holds for
// LVS_ICON and LVNI_ALL.
#define TBS_HORZ 0x0000u
#define TBS_AUTOTICKS 0x0001u
#define TBS_VERT 0x0002u
#define TBS_TOP 0x0004u
#define TBS_BOTH 0x0008u
#define TBS_NOTICKS 0x0010u

#define TBM_GETPOS (WM_USER + 0)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)         // wParam: redraw; lParam: position
#define TBM_SETRANGE (WM_USER + 6)       // lParam: MAKELONG(min, max)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)

// Notification codes in the low word of WM_HSCROLL / WM_VSCROLL (lParam: the trackbar).
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---- list view ------------------------------------------------------------------------------
#define WC_LISTVIEWA "SysListView32"
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_EDITLABELS 0x0200u
#define LVS_NOSORTHEADER 0x8000u

// List view messages count up from here in decimal steps: LVM_GETITEMTEXTA is 0x1000 + 45 =
// 0x102D.
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)

#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVNI_ALL 0x0000u
#define LVNI_SELECTED 0x0002u
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0
#define LVCFMT_RIGHT 1
#define LVCFMT_CENTER 2
// Extended styles travel by LVM_SETEXTENDEDLISTVIEWSTYLE, not in the window style, where the value
// 1 already means LVS_REPORT.
#define LVS_EX_GRIDLINES 0x0001u
#define LVS_EX_FULLROWSELECT 0x0020u

// Notification codes are negative numbers held unsigned: 0u - 100u wraps to 0xFFFFFF9C, and
// LVN_ITEMCHANGED is one less, 0xFFFFFF9B.
#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6)

// The LVCF_ bits in mask say which of the other fields carry a value.
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
};
// The LVIF_ bits in mask select the valid fields; stateMask further limits which bits of state
// count.
struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
// LVN_BEGINLABELEDITA / LVN_ENDLABELEDITA: item.pszText is the edited text at the end (null
// when the edit was cancelled); returning nonzero from the begin notification refuses it.
struct NMLVDISPINFOA {
  // The header must stay the first member, since receivers get an NMHDR pointer and cast it to the
  // larger structure once they know the code.
  NMHDR hdr;
  LVITEMA item;
};
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
