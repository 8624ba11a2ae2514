// libFuzzer target for the LZ expand reader: any bytes as a file, opened, sized, read whole
// and read again after seeks backward and forward.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/lz.h"

namespace {

std::string g_dir;

void RemoveFuzzFiles() {
  unlink((g_dir + "/input.da_").c_str());
  rmdir(g_dir.c_str());
}

const std::string& FuzzFile(std::string* dos) {
  static std::string host;
  static std::string dosName;
  if (host.empty()) {
    char tmpl[] = "/tmp/quillon-fuzz-szdd-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_dir = tmpl;
    sys::SetLzCheckpointInterval(61);  // exercise resuming from kept states on small inputs
    std::atexit(RemoveFuzzFiles);
    host = g_dir + "/input.da_";
    if (!sys::DosPathFromHost(host, &dosName)) std::abort();
  }
  *dos = dosName;
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dos;
  const std::string& host = FuzzFile(&dos);
  FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  INT h = LZOpenFileA(dos.c_str(), nullptr, OF_READ);
  if (h < 0) return 0;
  LONG end = LZSeek(h, 0, 2);
  if (end >= 0 && LZSeek(h, 0, 0) == 0) {
    std::vector<char> buf(4096);
    LONG total = 0;
    for (;;) {
      INT n = LZRead(h, buf.data(), static_cast<INT>(buf.size()));
      if (n <= 0) break;
      total += n;
      if (total > end) std::abort();  // never more than the stated size
    }
    if (end > 0) {
      LZSeek(h, end / 2, 0);
      LZRead(h, buf.data(), 100);
      LZSeek(h, end / 3, 0);
      LZRead(h, buf.data(), 100);
    }
  }
  LZClose(h);
  return 0;
}
