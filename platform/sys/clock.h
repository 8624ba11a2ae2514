// Clocks: the millisecond clock of the host (the test's clock under the headless host), the
// real monotonic performance counter, the local calendar time and sleeping.
#pragma once

#include "platform/sys/types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 .. 12
  WORD wDayOfWeek;  // 0 Sunday .. 6
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is a 16-byte file record");

// Host milliseconds (host::Current()->Milliseconds()); the headless clock starts at 1,000,000.
DWORD timeGetTime();
DWORD GetTickCount();
// Real monotonic time, never the test clock: frequency 10 MHz.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetLocalTime(SYSTEMTIME* out);
// Real sleep of the calling thread. Waits that game logic depends on use the host clock
// instead (sys::StopToken::WaitFor).
void Sleep(DWORD ms);

#define TIMERR_NOERROR 0u
UINT timeBeginPeriod(UINT ms);
UINT timeEndPeriod(UINT ms);
