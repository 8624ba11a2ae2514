// Fuzz target: sprite files parsed from arbitrary bytes, then every animation played a little.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "media/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpriteFile* rec = &g_SpriteFileCache[0];
  if (!ParseSpriteFile("fuzz.spk", data, size, rec, 1)) return 0;
  ISprite* s = &g_SpritePool[0];
  s->Zero();
  s->file = rec;
  s->alpha = 255;
  const WORD* r = rec->animations;
  for (INT i = 0; i < rec->animCount && r; ++i) {
    s->SetAnimation((const char*)(r + 1), 0x19, 0);
    for (DWORD ms : {16u, 0u, 1000u, 16u}) s->Animate(ms);
    r += r[0] / 2;
  }
  s->Release();
  return 0;
}
