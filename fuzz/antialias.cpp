// libFuzzer target of the anti-alias map: any bytes are either refused by the loader's check
// or smoothed with; the smoothing itself reads no byte outside the map or the two surfaces,
// whatever the bytes (it is given unchecked maps too).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/surface.h"
#include "media/surface_internal.h"
#include "platform/host/headless.h"
#include "platform/sys/heap.h"

namespace {

struct Scene {
  host::HeadlessHost host;
  IDDSurface* pic = nullptr;
  IDDSurface* dst = nullptr;
  Scene() {
    host::SetCurrent(&host);
    DD_Init(nullptr, nullptr);
    DD_CreateSurface(37, 23, DDSCAPS_SYSTEMMEMORY, &pic);
    DD_CreateSurface(64, 48, DDSCAPS_SYSTEMMEMORY, &dst);
    PixelView v;
    ddraw::SurfacePixels(pic->surface, &v);
    for (int y = 0; y < v.height; ++y)
      for (int i = 0; i < v.width * PixelKind_Bytes(v.kind); ++i) v.Row(y)[i] = (uint8_t)(i * 7 + y);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene scene;
  surf::AntiMapFits(data, size, scene.pic->height);
  auto* map = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, size));
  if (!map) return 0;
  if (size) std::memcpy(map, data, size);
  scene.pic->SetAntiMap(map, (uint32_t)size);
  const int32_t x = size ? (int32_t)(data[0] % 80) - 20 : 0;
  const int32_t y = size > 1 ? (int32_t)(data[1] % 60) - 15 : 0;
  RECT part{3, 2, 30, 20};
  RECT sticksOut{-5, -3, 40, 30};  // cut to the picture, the destination moving with the cut
  for (int vec = 0; vec < 2; ++vec) {
    DD_SetVectorLoops(vec);
    scene.dst->BltAnti(x, y, scene.pic, nullptr);
    scene.dst->BltAnti(x, y, scene.pic, &part);
    scene.dst->BltAnti(x, y, scene.pic, &sticksOut);
  }
  scene.pic->SetAntiMap(nullptr, 0);
  return 0;
}
