// libFuzzer target for the archive directory: any bytes as game00.dat of a private program
// folder (plain, or SZDD when they start with its signature), then lookups through LoadFile and
// FileExists, which must fail cleanly or return no more than the limit asks for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/files.h"
#include "platform/sys/heap.h"

namespace {

std::string g_dir;

void RemoveFuzzFiles() {
  unlink((g_dir + "/game00.dat").c_str());
  unlink((g_dir + "/qlon.log").c_str());
  rmdir(g_dir.c_str());
}

void EnsureFolder() {
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/quillon-fuzz-archive-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_dir = tmpl;
  setenv("QUILLON_GAME_DIR", g_dir.c_str(), 1);
  std::atexit(RemoveFuzzFiles);
  SetLogEnabled(0);  // damaged archives are logged; the log itself is not under test
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFolder();
  {
    std::ofstream f(g_dir + "/game00.dat", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ResetFileState();
  static const char* const kNames[] = {"a", "data\\a.txt", "script\\start.scr", "A", ""};
  for (const char* name : kNames) {
    std::string path = std::string(GetExeDir()) + "\\" + name;
    for (int32_t limit : {0, 3}) {
      DWORD got = 0;
      BYTE* block = LoadFile(path.c_str(), &got, limit);
      if (block) {
        if (limit > 0 && got > static_cast<DWORD>(limit)) std::abort();
        LocalFree(block);
      }
    }
    FileExists(path.c_str());
  }
  return 0;
}
