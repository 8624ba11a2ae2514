// libFuzzer target of the movie reader: any bytes as an AVI file are refused or opened, their
// stream header and format read, and a few frames decoded, forward and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/vfw/vfw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = "quillon-fuzz-" + std::to_string(getpid()) + ".avi";
  static const bool ready = [] {
    AVIFileInit();
    return true;
  }();
  (void)ready;
  {
    std::ofstream f("/tmp/" + name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
  }
  PAVISTREAM s = nullptr;
  if (FAILED(AVIStreamOpenFromFileA(&s, ("C:\\tmp\\" + name).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)))
    return 0;
  BITMAPINFOHEADER fmt{};
  LONG fmtSize = sizeof(fmt);
  AVIStreamReadFormat(s, 0, &fmt, &fmtSize);
  AVISTREAMINFOA info{};
  AVIStreamInfoA(s, &info, sizeof(info));
  const LONG length = AVIStreamLength(s);
  if (length < 0) std::abort();
  if (PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr)) {
    const LONG past = length > 0x7FFFFFF0 ? 0x7FFFFFFF : length + 3;
    for (LONG n : {0, 1, 5, 2, length - 1, past}) {
      if (n < 0) continue;
      const void* dib = AVIStreamGetFrame(g, n);
      if (dib) {
        BITMAPINFOHEADER h;
        std::memcpy(&h, dib, sizeof(h));
        if (h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount != 32) std::abort();
      }
    }
    AVIStreamGetFrameClose(g);
  }
  AVIStreamRelease(s);
  return 0;
}
