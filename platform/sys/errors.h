// Per-thread last-error codes of the system family and the layer's diagnostic sink.
#pragma once

#include "platform/sys/types.h"

#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_BADDB 1009L
#define ERROR_TIMEOUT 1460L

DWORD GetLastError();
void SetLastError(DWORD code);

namespace sys {

// The layer's own failure lines (a damaged store, a refused name). The engine installs its log
// here; until then lines go to stderr. The sink may be called from any thread.
typedef void (*LogSink)(const char* line);
void SetLogSink(LogSink sink);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// errno of a failed POSIX call as a last-error code.
DWORD ErrorFromErrno(int err);

}  // namespace sys
