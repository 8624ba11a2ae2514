// Task pool: 64 fixed slots of small state machines (effects, effect primitives, transitions)
// that the frame routine updates and draws once per frame, in slot order.
#pragma once

#include "platform/sys/types.h"

enum TaskMsg : UINT {
  TASK_UPDATE = 0,   // argument: the frame's milliseconds; result 0 ends the task
  TASK_DRAW = 1,     // argument 0; result 0 ends the task
  TASK_DESTROY = 2,  // argument 0; the last message a task receives
};

struct TaskSlot;
typedef int (*TaskProc)(TaskSlot* task, UINT message, DWORD argument);

struct TaskSlot {
  DWORD active;     // nonzero while the slot is in use
  DWORD elapsed;    // sum of the frame times the task was updated with
  DWORD_PTR user;   // the owner's word, usually its work record
  TaskProc proc;
};

#define TASK_POOL_SIZE 64

// The first free slot, zero-filled and marked active; null when all are in use. The caller sets
// proc and user; a slot that never ran is given back by clearing its active flag.
TaskSlot* Task_Alloc();
// Skipped entirely for a frame of 0 ms (a repaint frame).
void Task_UpdateAll(DWORD dt);
void Task_DrawAll();
// Sends destroy to every active task, in slot order, and frees all slots.
void Task_DestroyAll();

extern TaskSlot g_TaskPool[TASK_POOL_SIZE];
