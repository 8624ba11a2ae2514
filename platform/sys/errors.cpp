// Last-error codes and the layer's diagnostic sink.
#include "platform/sys/errors.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {
// Keeps one last-error code per thread and one log sink for the whole process. A code stays until
// the same thread sets another; reading does not clear it.
thread_local DWORD t_lastError = 0;
std::atomic<sys::LogSink> g_sink{nullptr};
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace sys {

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void Log(const char* format, ...) {
  // Longer text is cut to 511 characters plus the terminator.
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // Loaded once, so the test and the call use the same pointer even if the sink changes in
  // between.
  LogSink sink = g_sink.load();
  if (sink)
    sink(line);
  else
    std::fprintf(stderr, "%s\n", line);
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // Unlisted errno values still give a nonzero code, so a failure is not mistaken for
    // ERROR_SUCCESS.
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace sys
