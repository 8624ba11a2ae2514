// WriteLog: every line is opened, appended and closed on its own, so the file is complete after
// a crash; the first line of a run truncates it. One mutex serialises the main thread, the
// music streamer and the platform layer's own lines.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/text.h"

DWORD g_LogEnabled = 1;

namespace {

std::mutex g_logMutex;
DWORD g_LogFirstLine = 1;
thread_local bool t_inLog = false;
bool g_holding = false;
std::vector<std::string> g_held;
size_t g_reportAt = std::string::npos;  // index in g_held of the report's first line

void AppendLine(const char* line, size_t length) {
  // Always in the game folder, the one place a player's run writes: the data root may be a
  // read-only copy of the data. Readers find it there through the data path's search.
  char path[MAX_PATH];
  MakeExePath(path, "qlon.log");
  DWORD disposition = g_LogFirstLine ? CREATE_ALWAYS : OPEN_ALWAYS;
  g_LogFirstLine = 0;  // also when the open fails
  if (!path[0]) return;
  HANDLE f = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (SetFilePointer(f, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
    WriteFile(f, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(f);
}

void WriteLogV(const char* format, va_list args) {
  char line[LOG_LINE_MAX];
  // Room for CR LF and the terminator; a longer line is cut at a character boundary.
  int n = wvnsprintfA(line, LOG_LINE_MAX - 2, format, args);
  size_t length = n < 0 ? std::strlen(line) : static_cast<size_t>(n);
  line[length++] = '\r';
  line[length++] = '\n';
  line[length] = 0;
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_holding) {
    if (g_reportAt == std::string::npos) std::fprintf(stderr, "qlon.log: %.*s\n", (int)(length - 2), line);
    g_held.emplace_back(line, length);
    return;
  }
  AppendLine(line, length);
}

// The platform layer reports its own failures here.
void PlatformSink(const char* line) { WriteLog("%s", line); }

struct SinkInstaller {
  SinkInstaller() { sys::SetLogSink(PlatformSink); }
} g_sinkInstaller;

}  // namespace

void WriteLog(const char* format, ...) {
  if (!g_LogEnabled || !format) return;
  // A line that the file layer reports while this thread writes one would wait on itself.
  if (t_inLog) return;
  t_inLog = true;
  va_list args;
  va_start(args, format);
  WriteLogV(format, args);
  va_end(args);
  t_inLog = false;
}

DWORD SetLogEnabled(DWORD value) {
  g_LogEnabled = value;
  return value;
}

void RestartLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_LogFirstLine = 1;
}

void LogHoldUntilReport() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_holding = true;
  g_held.clear();
  g_reportAt = std::string::npos;
}

void LogMarkReport() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_holding) g_reportAt = g_held.size();
}

void LogReleaseHeld() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!g_holding) return;
  g_holding = false;
  const size_t report = std::min(g_reportAt, g_held.size());
  for (size_t i = report; i < g_held.size(); ++i) AppendLine(g_held[i].data(), g_held[i].size());
  for (size_t i = 0; i < report; ++i) AppendLine(g_held[i].data(), g_held[i].size());
  g_held.clear();
  g_reportAt = std::string::npos;
}

void LogDiscardHeld() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_holding = false;
  g_held.clear();
  g_reportAt = std::string::npos;
}
