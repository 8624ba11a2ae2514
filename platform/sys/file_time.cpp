// File times (100 ns steps since 1601) to local time and to calendar fields; the local offset
// comes from the C library's time zone (TZ).
#include <ctime>

#include "platform/sys/files.h"

namespace {

// Converts file times by joining the two halves into one 64-bit tick count, moving it to Unix
// seconds for the C library, and then either adding the zone offset or splitting out calendar
// fields.
const int64_t kTicksPerSecond = 10000000;
const int64_t kEpochSeconds = 11644473600;  // from 1601 to 1970

uint64_t Ticks(const FILETIME* t) { return ((uint64_t)t->dwHighDateTime << 32) | t->dwLowDateTime; }

FILETIME FromTicks(uint64_t v) { return FILETIME{(DWORD)v, (DWORD)(v >> 32)}; }

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = Ticks(utc);
  const time_t seconds = (time_t)((int64_t)(ticks / kTicksPerSecond) - kEpochSeconds);
  tm t{};
  // localtime_r need not read TZ itself, so the zone is loaded first.
  tzset();
  if (!localtime_r(&seconds, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset in force at that moment is added to the full tick count, which keeps the fraction
  // of a second. Nine hours east adds 324000000000 ticks.
  const int64_t shifted = (int64_t)ticks + (int64_t)t.tm_gmtoff * kTicksPerSecond;
  *local = FromTicks(shifted < 0 ? 0 : (uint64_t)shifted);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) {
  // A set top bit would be negative as a signed 64-bit count.
  if (!time || !out || (time->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = Ticks(time);
  const time_t seconds = (time_t)((int64_t)(ticks / kTicksPerSecond) - kEpochSeconds);
  tm t{};
  if (!gmtime_r(&seconds, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  out->wYear = (WORD)(t.tm_year + 1900);
  out->wMonth = (WORD)(t.tm_mon + 1);
  out->wDayOfWeek = (WORD)t.tm_wday;
  out->wDay = (WORD)t.tm_mday;
  out->wHour = (WORD)t.tm_hour;
  out->wMinute = (WORD)t.tm_min;
  out->wSecond = (WORD)t.tm_sec;
  // A remainder of 1234567 ticks gives 123 ms.
  out->wMilliseconds = (WORD)(ticks % kTicksPerSecond / 10000);
  return TRUE;
}
