// The script-opened menus, status panels and team screens that script sub-commands open: each
// builds its menu or screen, reports whether the frame's commands end, and gives its result to
// the scenario through script variables.
#pragma once

#include "platform/sys/types.h"

struct TaskSlot;

// The shops of numbers 1 and 2, the job list and the information list.
BOOL SYS_Shop1(DWORD* ms);
BOOL SYS_Shop2(DWORD* ms);
BOOL SYS_JobList(DWORD* ms);
BOOL SYS_InfoList(DWORD* ms);
// Nonzero when the growth screen was built (the scenario then stands still until it closes).
BOOL OpenGrowthScreen();
void DrawStatusPanels();
void DrawTeamScreen();
void OpenTeamView();
void OpenItemUse();
// Installed in place of the shatter task's procedure: clears g_ShatterTask when the task ends.
int ShatterHookProc(TaskSlot* task, UINT message, DWORD argument);
