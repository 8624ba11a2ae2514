// The variable list: a modeless dialog of the scenario's variables with their names, whose
// values can be edited in place; the interpreter tells it about every change.
#include <cstdlib>

#include "core/app_globals.h"
#include "platform/sys/text.h"
#include "platform/win/commctrl.h"
#include "platform/win/win.h"
#include "scenario/scenario_calls.h"
#include "scenario/varlist.h"

// Names of the fixed roles and of the story's flags; "StoryNNN" where the story gives none.
const char* const g_VarNames[VAR_NAME_COUNT] = {
    "Clr_Flag", "Clr_1", "Clr_2", "Clr_3", "Clr_4", "Clr_5",
    "Money", "Select", "MusicNo", "Sync", "NoRender", "Days",
    "Person", "Place", "Credit", "Time", "Chapter", "Floor",
    "JobWorking", "JobService", "G_Errand", "G_Leak", "G_Stairs", "G_Pit1",
    "G_Pit2", "G_Pit3", "G_Pit4", "G_Fence", "G_Clock", "G_Door",
    "G_Fridge", "G_Cooler", "G_Oven", "G_Window", "G_0", "G_1",
    "G_2", "G_3", "G_4", "G_5", "Flag0", "Flag1",
    "Flag2", "Flag3", "Flag4", "Flag5", "Flag6", "Flag7",
    "Flag8", "Flag9", "RootName", "Story051", "Story052", "Story053",
    "Story054", "Story055", "Story056", "Story057", "Story058", "Story059",
    "Story060", "Story061", "JobNo", "FLG_Start", "FLG_DefateSlime", "Story065",
    "FLG_DefateGhost", "Story067", "Story068", "Story069", "Story070", "FLG_PolterGuist",
    "Story072", "Story073", "Story074", "Story075", "Story076", "FLG_Wedding",
    "Story078", "FLG_Fireworks", "FLG_Castle", "Story081", "FLG_GetSlime", "FLG_GetStone",
    "FLG_GetHerb", "FLG_QuestDungeon", "FLG_DefateGhost", "FLG_QuestCave", "FLG_DefateRat", "FLG_KeepTheTown",
    "Tempflag1", "Tempflag2", "Tempflag3", "Job_01", "Item_01", "Job_02",
    "Item_02", "Job_03", "Item_03", "Job_04", "Item_04", "Job_05",
    "Item_05", "Job_06", "Item_06", "Job_07", "Item_07", "Job_08",
    "Item_08", "Job_09", "Item_09", "Job_10", "Item_10", "Job_11",
    "Item_11", "Job_12", "Item_12", "Job_13", "Item_13", "Job_14",
    "Item_14", "Job_15", "Item_15", "Job_17", "Job02_TalkAll", "DefateP",
    "Story126", "Story127", "Story128", "Story129", "Story130", "Story131",
    "Story132", "Story133", "Story134", "Story135", "Story136", "Story137",
    "Story138", "Story139", "Story140", "Story141", "Story142", "Story143",
    "Story144", "Story145", "Story146", "Story147", "Story148", "Story149",
    "Story150", "Story151", "Story152", "Story153", "Story154", "Story155",
    "Story156", "Story157", "Story158", "Story159", "Story160", "Story161",
    "Story162", "Story163", "Story164", "Story165", "Story166", "Story167",
    "Story168", "Story169", "Story170", "Story171", "Story172", "Story173",
    "Story174", "Story175", "Story176", "Story177", "Story178", "Story179",
    "Story180", "Story181", "Story182", "Story183", "Story184", "Story185",
    "Story186", "Story187", "Story188", "Story189", "Story190", "Story191",
    "Story192", "Story193", "Story194", "Story195", "Story196", "Menu",
    "Dinner", "Story199", "Story200", "Story201", "Story202", "Story203",
    "Story204", "Job_After", "SewerGate", "Revenge_go", "Story208", "Story209",
    "Story210", "Story211", "Story212", "Story213", "Story214", "Story215",
    "Story216", "Story217", "Story218", "Castle_Report", "Castle_Enter", "SewerToCastle",
    "Castle_Up", "Castle_Cave", "LastCount", "Story225", "Story226", "Story227",
    "Story228", "Story229", "Last_castle", "Item_Last", "Story232", "Story233",
    "Story234", "Story235", "Story236", "Story237", "Story238", "Story239",
    "Story240", "Story241", "Story242", "Story243", "Story244", "Story245",
    "Story246", "Story247", "Story248", "Story249", "Story250", "Story251",
    "Story252", "Story253", "ComingOut", "LastBattle", "Story256", "Story257",
    "Story258", "Story259", "Story260", "Story261", "Story262", "Story263",
    "",
};

// Null while no dialog is open, which NotifyVarList takes as nothing to tell; WM_CLOSE clears it.
HWND g_VarListDialog = nullptr;
// Found by InitDialog and cleared with the dialog; the cell helpers send to it without a test, so
// they belong after InitDialog has looked it up.
HWND g_VarListView = nullptr;
// The list's own edit box, held from the begin to the end notification of a label edit so that
// EndEdit can read what was typed.
HWND g_VarListEdit = nullptr;

namespace {

// LVM_SETITEMTEXT takes the row from wParam and the column from iSubItem. The const_cast is sound
// because the control only reads the text when it is being set.
void SetCell(int row, int column, const char* text) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(g_VarListView, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The value sits in column 0 because a list view edits labels in its first column only; the name
// in column 1 stays read-only. Sixteen bytes hold any 32-bit number: at most 11 characters and the
// terminator.
void SetValueCell(int row) {
  char text[16];
  wsprintfA(text, "%d", g_ScriptVars[row]);
  SetCell(row, 0, text);
}

void AddColumn(int index, const char* title, int width) {
  LVCOLUMNA column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<char*>(title);
  column.iSubItem = index;
  SendMessageA(g_VarListView, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

// Columns go in before rows, and row i is variable i from here on: SetValueCell and EndEdit index
// g_ScriptVars by the row, so sorting or removing rows would make edits hit the wrong variable.
void InitDialog(HWND dialog) {
  g_VarListView = GetDlgItem(dialog, IDC_VARLIST_VIEW);
  AddColumn(0, "Var", 30);
  AddColumn(1, "Name", 200);
  for (int i = 0; i < VAR_NAME_COUNT; ++i) {
    char text[16];
    wsprintfA(text, "%d", g_ScriptVars[i]);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text;
    // Inserting an item fills column 0 only; the name is a subitem and needs its own SetCell once
    // the row exists.
    SendMessageA(g_VarListView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    SetCell(i, 1, g_VarNames[i]);
  }
  RECT r;
  GetWindowRect(dialog, &r);
  // Puts the dialog in the lower right corner of a maximized window's inner area. With a maximized
  // width of 1032, frames of 4 and a dialog 240 wide, x is 1032 - 8 - 240 = 784, so its right edge
  // lands on 1024.
  const int x = GetSystemMetrics(SM_CXMAXIMIZED) - 2 * GetSystemMetrics(SM_CXFRAME) - (r.right - r.left);
  const int y = GetSystemMetrics(SM_CYMAXIMIZED) - 2 * GetSystemMetrics(SM_CYFRAME) - (r.bottom - r.top);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Shown without activation, and the main window is then made active, so the keyboard stays with
  // the game while the list is open.
  ShowWindow(dialog, SW_SHOWNOACTIVATE);
  SetActiveWindow(g_hWndMain);
  SendMessageA(dialog, WM_VARLIST_REFRESH, 0, 0);
}

// Takes the text from the edit box itself, stores it as the variable's value and redraws the cell.
// Text without a leading number gives 0.
void EndEdit(const NMLVDISPINFOA* info) {
  char text[81] = {};
  if (g_VarListEdit) GetWindowTextA(g_VarListEdit, text, sizeof text);
  g_VarListEdit = nullptr;
  const int row = info->item.iItem;
  // The row comes from the notification and indexes g_ScriptVars, so one outside the list is
  // dropped before anything is stored.
  if (row < 0 || row >= VAR_NAME_COUNT) return;
  // The cast keeps the low 16 bits: 70000 is stored as 70000 - 65536 = 4464.
  g_ScriptVars[row] = static_cast<WORD>(std::strtol(text, nullptr, 10));
  // Shows the number as stored rather than as typed, so a cut value or stray letters become
  // visible at once.
  SetValueCell(row);
}

}  // namespace

// SendMessage returns only after the dialog has handled the message, so the list is up to date
// when the caller goes on.
void NotifyVarList() {
  if (g_VarListDialog) SendMessageA(g_VarListDialog, WM_VARLIST_REFRESH, 0, 0);
}

INT_PTR VarListDlgProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Returning 0 here keeps the dialog manager from giving the focus to one of the dialog's
      // controls.
      InitDialog(dialog);
      return 0;
    case WM_VARLIST_REFRESH:
      // Variables beyond the name table have no row in the list, so the inner test passes over
      // them.
      for (int i = 0; i < SCRIPT_VAR_COUNT; ++i)
        if (i < VAR_NAME_COUNT) SetValueCell(i);
      return 1;
    case WM_SIZE: {
      RECT client;
      GetClientRect(dialog, &client);
      // A client rectangle starts at 0, 0, so right and bottom are its width and height and the
      // list fills the whole dialog.
      SetWindowPos(g_VarListView, nullptr, 0, 0, client.right, client.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      return 1;
    }
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->idFrom != IDC_VARLIST_VIEW) return 0;
      if (header->code == LVN_BEGINLABELEDITA) {
        // The edit box exists only while a label is being edited, so its handle has to be fetched
        // anew at each start.
        g_VarListEdit = reinterpret_cast<HWND>(SendMessageA(g_VarListView, LVM_GETEDITCONTROL, 0, 0));
      } else if (header->code == LVN_ENDLABELEDITA) {
        EndEdit(reinterpret_cast<const NMLVDISPINFOA*>(lParam));
      }
      // For the begin notification 0 permits the edit; for the end one it tells the control not to
      // apply the typed text, which leaves the cell as EndEdit wrote it.
      return 0;
    }
    case WM_CLOSE:
      // A modeless dialog is closed with DestroyWindow, not EndDialog. The list view goes with it
      // as a child, so both handles are cleared.
      DestroyWindow(dialog);
      g_VarListDialog = nullptr;
      g_VarListView = nullptr;
      return 1;
  }
  return 0;
}
