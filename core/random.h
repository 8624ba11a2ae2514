// Random numbers of the game from the 15-bit generator, seeded once from the millisecond clock,
// or, for tests, from a script of values that records every range asked for.
#pragma once

#include "platform/sys/types.h"

// 0 to n - 1 (0 to -n - 1 for a negative n); 0 for n = 0 without drawing. Never above 32767.
int Random(int n);

extern BOOL g_RandomSeeded;

// The scripted source: while it is on, each Random (n) records n (Random (0) too) and, for
// n != 0, takes the next queued value. A value outside the range asked, or a call after the
// queue ran dry (which gives 0), marks the script as broken.
void RandomScript_Begin(const int* values, int count);
void RandomScript_Push(int value);
void RandomScript_End();  // back to the generator
BOOL RandomScript_Active();
int RandomScript_AskedCount();
int RandomScript_Asked(int i);  // the n of the i-th call, 0x7fffffff outside
int RandomScript_Remaining();
BOOL RandomScript_Broken();
