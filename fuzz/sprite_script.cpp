// Fuzz target: one animation script compiled from arbitrary text and played with update times
// taken from the input. The first byte chooses screen or world sprites.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  SpriteFile* rec = &g_SpriteFileCache[0];
  memset(rec, 0, sizeof *rec);
  rec->isSPX = data[0] & 1;
  WORD* block = (WORD*)calloc(kSpriteWorkBlock / 2, sizeof(WORD));
  size_t bytes = CompileSpriteAnimation(rec, "F", data + 1, size - 1, block, kSpriteWorkBlock);
  if (bytes) {
    rec->animations = block;
    rec->animBytes = (DWORD)bytes;
    rec->animCount = 1;
    rec->refCount = 1;
    ISprite* s = &g_SpritePool[0];
    s->Zero();
    s->file = rec;
    s->SetAnimation("f", (data[0] & 2) ? 0x19 : 0x0B, 0);
    for (size_t i = 1; i < size && i < 64; ++i) s->Animate(data[i] * 7u);
    s->Release();
  } else {
    free(block);
  }
  return 0;
}
