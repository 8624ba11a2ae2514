// libFuzzer target of the surface record's bitmap loader: any bytes are loaded or refused with
// a log line; the header checks run before any read or allocation the file's fields decide.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "media/surface.h"
#include "media/surface_internal.h"
#include "platform/host/headless.h"

namespace {

struct Scene {
  host::HeadlessHost host;
  std::string hostPath, dosPath;
  Scene() {
    host::SetCurrent(&host);
    DD_Init(nullptr, nullptr);
    DD_ChangeDisplayMode(0, 64, 48, 16, 0);
    const std::string name = "quillon-fuzz-" + std::to_string(getpid()) + ".bmp";
    hostPath = "/tmp/" + name;
    dosPath = "C:\\tmp\\" + name;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene scene;
  surf::BitmapFits(data, size);
  {
    std::ofstream f(scene.hostPath, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
  }
  IDDSurface* pic = nullptr;
  if (SUCCEEDED(DD_LoadBitmap(scene.dosPath.c_str(), DDSCAPS_SYSTEMMEMORY, &pic)) && pic) pic->Release();
  return 0;
}
