// Sprite files ("SPK3" screen sprites, "SPX3" world sprites): parsing and checking, the cache of
// loaded files, and LoadSprite.
#include <cstdlib>
#include <cstring>

#include "media/sprite.h"
#include "media/sprite_link.h"

// Turns a sprite name into a pool instance bound to a reference-counted file record. LoadSprite
// picks a free instance, then shares a cached record or fills a free one through LoadSpriteFile,
// which reads the bytes and hands them to ParseSpriteFile. The parser checks the tables before it
// loads pictures, copies frames and compiles scripts. ReleaseSpriteFile undoes all of that at the
// last reference, and also cleans up after a parse that fails midway.
SpriteFile g_SpriteFileCache[kSpriteFileCacheSize];

namespace {

// Four signature bytes and four 16-bit counts. An image entry is a 252-byte name and a 32-bit
// kind; an animation entry is a 32-byte label, then the script's offset and length in 16 bits
// each.
constexpr size_t kHeaderBytes = 12;
constexpr size_t kImageEntryBytes = 256;
constexpr size_t kImageNameBytes = 252;
constexpr size_t kSkipBytes = 8;
constexpr size_t kFrameEntryBytes = 16;
constexpr size_t kAnimEntryBytes = 36;
constexpr size_t kLabelBytes = 32;

int16_t ReadI16(const BYTE* p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }
uint16_t ReadU16(const BYTE* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const BYTE* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void ZeroFile(SpriteFile* rec) { memset(rec, 0, sizeof *rec); }

// Works at whatever stage the parse stopped, because the record was zeroed first and the release
// accepts null pointers and zero counts.
bool Fail(SpriteFile* rec, const char* name, const char* why) {
  SpriteLog("%s:LoadSprite: %s: \"%s\"", "ISprite:", why, name);
  rec->refCount = 1;  // so the release below takes everything back
  ReleaseSpriteFile(rec);
  return false;
}

}  // namespace

BOOL ParseSpriteFile(const char* name, const BYTE* data, size_t size, SpriteFile* rec, INT share) {
  ZeroFile(rec);
  if (!data || size < 4) return 0;
  if (memcmp(data, "SPK3", 4) == 0) {
    rec->isSPX = 0;
  } else if (memcmp(data, "SPX3", 4) == 0) {
    rec->isSPX = 1;
  } else {
    return 0;
  }
  if (size < kHeaderBytes) return Fail(rec, name, "File too short");
  INT images = ReadI16(data + 4), frames = ReadI16(data + 6), skips = ReadI16(data + 8),
      anims = ReadI16(data + 10);
  if (images < 0 || frames < 0 || skips < 0 || anims < 0)
    return Fail(rec, name, "Negative count");
  if (images > kSpriteMaxImages) return Fail(rec, name, "Too many images");
  size_t imageAt = kHeaderBytes;
  // With 2 images, 1 skip entry, 3 frames and 1 animation, the frames start at 532, the animations
  // at 580, and the tables end at 616. Counts are at most 32767, so these sums stay below two
  // million.
  size_t frameAt = imageAt + images * kImageEntryBytes + skips * kSkipBytes;
  size_t animAt = frameAt + frames * kFrameEntryBytes;
  size_t tableEnd = animAt + anims * kAnimEntryBytes;
  if (tableEnd > size) return Fail(rec, name, "Tables beyond the end of the file");

  // Check everything the file says before loading any picture or sound.
  for (INT i = 0; i < images; ++i) {
    if (!memchr(data + imageAt + i * kImageEntryBytes, 0, kImageNameBytes))
      return Fail(rec, name, "Image name without terminator");
  }
  for (INT i = 0; i < frames; ++i) {
    // The drawing code indexes the images with this number unchecked, so it has to be refused
    // here.
    if (ReadU16(data + frameAt + i * kFrameEntryBytes) >= images)
      return Fail(rec, name, "Frame image out of range");
  }
  for (INT i = 0; i < anims; ++i) {
    const BYTE* e = data + animAt + i * kAnimEntryBytes;
    if (!memchr(e, 0, kLabelBytes)) return Fail(rec, name, "Animation label without terminator");
    if ((size_t)ReadU16(e + 32) + ReadU16(e + 34) > size)
      return Fail(rec, name, "Animation script beyond the end of the file");
  }

  // Set before loading starts, so that Fail releases the pictures loaded so far; slots not yet
  // filled are null.
  rec->imageCount = images;
  rec->frameCount = frames;
  rec->skipCount = skips;
  rec->animCount = anims;
  strncpy(rec->name, name, sizeof rec->name - 1);

  for (INT i = 0; i < images; ++i) {
    const BYTE* e = data + imageAt + i * kImageEntryBytes;
    rec->images[i] = LoadSpriteImage((const char*)e, ReadU32(e + kImageNameBytes), rec->isSPX, share);
  }

  if (frames > 0) {
    rec->frames = (SpriteFrame*)calloc((size_t)frames, sizeof(SpriteFrame));
    if (!rec->frames) return Fail(rec, name, "Out of memory");
  }
  for (INT i = 0; i < frames; ++i) {
    const BYTE* e = data + frameAt + i * kFrameEntryBytes;
    SpriteFrame& f = rec->frames[i];
    f.image = ReadU16(e);
    f.pattern = ReadU16(e + 2);
    INT x = ReadI16(e + 4), y = ReadI16(e + 6), w = ReadI16(e + 8), h = ReadI16(e + 10);
    // The file stores position and size, the RECT holds edges: 10, 20, 30, 40 becomes 10, 20, 40,
    // 60.
    f.src = RECT{x, y, x + w, y + h};
    f.ox = ReadI16(e + 12);
    f.oy = ReadI16(e + 14);
  }

  WORD* block = (WORD*)calloc(kSpriteWorkBlock / 2, sizeof(WORD));
  if (!block) return Fail(rec, name, "Out of memory");
  // Owned by the record at once, so a failure in the loop below frees it too.
  rec->animations = block;
  size_t used = 0;
  for (INT i = 0; i < anims; ++i) {
    const BYTE* e = data + animAt + i * kAnimEntryBytes;
    // The record is passed along because compiling also loads the script's sound cues into it.
    // Offsets are kept in bytes, hence the halving for the WORD pointer.
    size_t bytes = CompileSpriteAnimation(rec, (const char*)e, data + ReadU16(e + 32), ReadU16(e + 34),
                                          block + used / 2, kSpriteWorkBlock - used);
    if (!bytes) return Fail(rec, name, "Compiled animations beyond the work block");
    used += bytes;
  }
  // Avoids a realloc to size 0, whose result varies. If shrinking fails, the full block stays in
  // use.
  if (used == 0) {
    free(block);
    rec->animations = nullptr;
  } else if (WORD* shrunk = (WORD*)realloc(block, used)) {
    rec->animations = shrunk;
  }
  rec->animBytes = (DWORD)used;
  // Set last: until now the cache slot still counts as free.
  rec->refCount = 1;
  return 1;
}

BOOL LoadSpriteFile(const char* name, SpriteFile* rec, INT share) {
  ZeroFile(rec);
  DWORD size = 0;
  BYTE* data = SpriteLoadFile(name, &size);
  if (!data) return 0;
  BOOL ok = ParseSpriteFile(name, data, size, rec, share);
  SpriteFreeFile(data);
  return ok;
}

void ReleaseSpriteFile(SpriteFile* rec) {
  if (!rec) return;
  if (--rec->refCount >= 1) return;
  for (INT i = 0; i < rec->imageCount && i < kSpriteMaxImages; ++i) ReleaseSpriteImage(rec->images[i]);
  for (INT i = 0; i < rec->waveCount && i < kSpriteMaxWaves; ++i) SpriteCueRelease(&rec->waves[i]);
  free(rec->frames);
  free(rec->animations);
  // Zeroing also marks the cache slot free and clears its name and pointers.
  ZeroFile(rec);
}

ISprite* LoadSprite(const char* name, INT share) {
  if (!name) return nullptr;
  ISprite* sprite = nullptr;
  for (ISprite& s : g_SpritePool) {
    if (!s.file) {
      sprite = &s;
      break;
    }
  }
  if (!sprite) return nullptr;
  sprite->Zero();

  SpriteFile* rec = nullptr;
  if (share) {
    for (SpriteFile& f : g_SpriteFileCache) {
      // Names match without regard to case; the count test skips free slots.
      if (f.refCount > 0 && strcasecmp(f.name, name) == 0) {
        rec = &f;
        ++rec->refCount;
        break;
      }
    }
  }
  if (!rec) {
    for (SpriteFile& f : g_SpriteFileCache) {
      if (f.refCount <= 0) {
        rec = &f;
        break;
      }
    }
    // A failed load leaves the record zeroed and the instance without a file, so both slots stay
    // free.
    if (!rec || !LoadSpriteFile(name, rec, share)) return nullptr;
  }
  sprite->file = rec;
  sprite->alpha = 255;
  sprite->waveCount = rec->waveCount;
  return sprite;
}
