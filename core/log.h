// The plain-text log qlon.log (CR LF lines, the first line of a run truncates it), the texts of
// DirectX result codes and the "[Information]" system report.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"

// Longest line, CR LF and terminator included; longer lines are cut, never overflow.
#define LOG_LINE_MAX 256

// Formats one line like wvsprintfA and appends it with CR LF. Safe from any thread.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
DWORD SetLogEnabled(DWORD value);
// The next line starts a new log file, as at the start of a run.
void RestartLog();

// A run's log starts with its report, and the log of the run before stays whole until then (the
// information dialog sends it): from LogHoldUntilReport on, lines are kept in memory and shown
// on standard error; LogMarkReport says the report begins; LogReleaseHeld writes the report and
// then the lines kept before it, and lines are written as they come again.
void LogHoldUntilReport();
void LogMarkReport();
void LogReleaseHeld();
// Ends the hold without writing (a run that leaves before its report; the lines went to
// standard error). Nothing when no lines are held.
void LogDiscardHeld();

// Text of a DirectX result code; "Unknown HRESULT" for codes outside the table. Never null.
const char* GetHresultText(HRESULT code);
// "512byte", "2KB", "1.50MB": thread-local buffer, overwritten by the next call.
const char* FormatByteSize(uint64_t count);
// Writes the "[Information]" section from the system information record.
void CollectSystemInfo();

extern DWORD g_LogEnabled;
