// Random numbers of the game from the 15-bit generator, seeded once from the millisecond clock.
#pragma once

#include "platform/sys/types.h"

// 0 to n - 1 (0 to -n - 1 for a negative n); 0 for n = 0 without drawing. Never above 32767.
int Random(int n);

extern BOOL g_RandomSeeded;
