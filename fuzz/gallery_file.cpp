// libFuzzer target for the gallery file save99.dat: only exactly 696 bytes are taken.
#include <cstring>

#include "fuzz/scenario_files.h"
#include "scenario/gallery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  fuzz_scenario::PutFile("save/save99.dat", data, size);
  std::memset(&g_GalleryFlags, 0, sizeof g_GalleryFlags);
  if (LoadGalleryFlags() != (size == GALLERY_FILE_SIZE)) __builtin_trap();
  return 0;
}
