// The variable list: a modeless debugging dialog that shows the scenario variables with their
// names and lets their values be edited, and the table of those names.
#pragma once

#include "platform/win/win.h"

#define IDD_VARLIST 114
#define IDC_VARLIST_VIEW 1004
#define VAR_NAME_COUNT 265
#define WM_VARLIST_REFRESH 0x0400  // WM_USER: show every value again

extern const char* const g_VarNames[VAR_NAME_COUNT];
extern HWND g_VarListDialog;
extern HWND g_VarListView;
extern HWND g_VarListEdit;

INT_PTR VarListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Tells an open dialog that variables changed.
void NotifyVarList();
