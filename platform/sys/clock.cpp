// Clocks: host milliseconds for the game's timing, the monotonic clock for measurements.
#include "platform/sys/clock.h"

#include <ctime>

#include "platform/host/host.h"

// Supplies the timing calls. The two millisecond readings come from the current host, so they
// follow whatever clock it keeps, while the performance counter, calendar time and sleeping go
// straight to the operating system.
DWORD timeGetTime() { return host::Current()->Milliseconds(); }
DWORD GetTickCount() { return host::Current()->Milliseconds(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Ticks of 100 ns, matching the frequency below: 2 s and 500 ns give 20000005.
  count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 10000000;
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  // tm_sec can be 60 on a leap second, so it is held at 59.
  out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void Sleep(DWORD ms) {
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal ends nanosleep early with the remaining time left in ts, so the loop sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

UINT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
UINT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
