// libFuzzer target of the BMP and DIB decoder: any bytes give a picture or a refusal, never a
// read outside the input, and a decoded picture always has the size it claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdi::DibImage img;
  std::string why;
  for (int packed = 0; packed < 2; ++packed) {
    bool ok = packed ? gdi::DecodePackedDib(data, size, &img, &why)
                     : gdi::DecodeBmpFile(data, size, &img, &why);
    if (!ok) continue;
    size_t n = (size_t)img.width * (size_t)img.height;
    if (img.pixels.size() != n) std::abort();
    if (img.bitCount <= 8 && img.indices.size() != n) std::abort();
  }
  // The bitmap factories on top of the decoder, as the game's loaders use them.
  if (HBITMAP bm = Gdi_CreateBitmapFromBmp(nullptr, data, size, true)) DeleteObject(bm);
  if (HBITMAP bm = Gdi_CreateBitmapFromBmp(nullptr, data, size, false)) DeleteObject(bm);
  return 0;
}
