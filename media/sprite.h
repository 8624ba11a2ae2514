// Sprites: the sprite file caches, animation scripts, the instance pool and drawing in two
// dimensions and as Direct3D quads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/d3dmath.h"
#include "platform/d3d/d3dtypes.h"
#include "platform/sys/types.h"

class ISprite;
struct IDDSurface;
struct IDirectSoundBuffer;

// Blend kind of a sprite image, and the override of an instance.
enum SpriteBlend : DWORD {
  SPRITE_BLEND_KEY = 0,    // colour key
  SPRITE_BLEND_ALPHA = 1,  // alpha blend with the instance's alpha
  SPRITE_BLEND_ADD = 2,
  SPRITE_BLEND_SUB = 3,
  SPRITE_BLEND_ANTI = 4,   // colour key with anti-aliased edges
};

enum SpriteFlags : DWORD {
  SPRITE_VISIBLE = 0x01,
  SPRITE_MIRROR_X = 0x02,
  SPRITE_MIRROR_Y = 0x04,
  SPRITE_ANIMATING = 0x08,
  SPRITE_LOOP = 0x10,
};

// Code words of a compiled animation; words below SPRITE_CODE_FIRST are pattern numbers.
enum : WORD {
  SPRITE_CODE_FIRST = 0xFF00,
  SPRITE_CODE_LIST_END = 0xFF01,
  SPRITE_CODE_EVENT = 0xFF03,
  SPRITE_CODE_SOUND = 0xFF04,
  SPRITE_CODE_MOVE = 0xFFFC,
  SPRITE_CODE_LIST = 0xFFFD,
  SPRITE_CODE_SPEED = 0xFFFE,
  SPRITE_CODE_END = 0xFFFF,
};

constexpr int kSpritePoolSize = 256;
constexpr int kSpriteFileCacheSize = 64;
constexpr int kSpriteImageCacheSize = 128;
constexpr int kSpriteMaxImages = 32;
constexpr int kSpriteMaxWaves = 64;
constexpr size_t kSpriteWorkBlock = 65536;  // bytes for one file's compiled animations
constexpr DWORD kSpriteVertexLimit = 65532;  // the vertex count is 16 bits wide

struct SpriteImage {
  INT refCount;         // free when 0 or less
  IDDSurface* surface;  // plain surface or texture; null when the picture failed to load
  DWORD kind;           // SpriteBlend
};

struct SpriteFrame {
  WORD pattern;
  DWORD image;  // index into the file's images
  INT ox, oy;   // offset of the frame's top-left corner from the sprite's position
  RECT src;     // in the image
};

struct SpriteFile {
  INT refCount;  // free when 0 or less
  char name[32];
  INT imageCount, frameCount, skipCount, animCount;
  INT waveCount;
  INT isSPX;  // 1 for world sprites ("SPX3"), 0 for screen sprites ("SPK3")
  SpriteImage* images[kSpriteMaxImages];
  IDirectSoundBuffer* waves[kSpriteMaxWaves];
  SpriteFrame* frames;
  WORD* animations;  // compiled records, one after another
  DWORD animBytes;   // bytes of the compiled records
};

typedef BOOL (*SpriteUpdateProc)(ISprite* sprite, DWORD elapsedMs, DWORD_PTR param);
typedef BOOL (*SpriteEndProc)(ISprite* sprite, DWORD overMs, DWORD_PTR param);
typedef BOOL (*SpriteEventProc)(ISprite* sprite, BYTE event, DWORD_PTR param);

class ISprite {
 public:
  SpriteFile* file;  // null marks a free pool slot
  DWORD flags;       // SpriteFlags
  Vec3 worldPos;
  Vec3 screenPos;  // pixels, z the depth key
  Vec3 move;       // per pattern
  DWORD totalMs, listMs, listElapsed;
  INT pattern;  // -1 before the first
  DWORD msPerPattern, stepAcc;
  char animName[32];
  const WORD* firstCode;
  const WORD* listPos;
  const WORD* nextCode;
  RECT drawn;
  DWORD drawnFlag;
  DWORD blend;  // SpriteBlend override
  INT alpha;
  INT waveCount;
  SpriteUpdateProc updateProc;
  DWORD_PTR updateParam;
  SpriteEndProc endProc;
  DWORD_PTR endParam;
  SpriteEventProc eventProc;
  DWORD_PTR eventParam;
  DWORD_PTR user;  // the owner's; the library never reads it

  ISprite() {}

  void SetVisible(BOOL on);
  DWORD IsVisible() const { return flags & SPRITE_VISIBLE; }
  void SetAnimating(BOOL on);
  DWORD IsAnimating() const { return flags & SPRITE_ANIMATING; }
  void SetPosition(Vec3 pos);
  void SetPos(float x, float y, float z);
  void GetPosition(Vec3* out) const;
  void GetPosXYZ(float* x, float* y, float* z) const;
  void SetScreenPos(INT x, INT y, float z);
  ISprite* SetPosition2D(INT x, INT y);
  void GetScreenPos(INT* x, INT* y, float* z) const;
  void SetBlendMode(DWORD override_);
  void SetAlpha(INT a);
  INT GetAlpha() const { return alpha; }
  char* GetAnimName() { return animName; }
  DWORD GetAnimTime() const { return totalMs; }
  void SetUpdateCallback(SpriteUpdateProc proc, DWORD_PTR param);
  void SetEndCallback(SpriteEndProc proc, DWORD_PTR param);
  void SetEventCallback(SpriteEventProc proc, DWORD_PTR param);
  void GetRect(RECT* out) const;

  BOOL SetAnimation(const char* label, DWORD flags, DWORD elapsedMs);
  void Animate(DWORD ms);

  ISprite* Clone();
  void Release();

  void Draw(IDDSurface* target);
  void BuildQuads();

  void Zero();
};

extern ISprite g_SpritePool[kSpritePoolSize];
extern SpriteFile g_SpriteFileCache[kSpriteFileCacheSize];
extern SpriteImage g_SpriteImageCache[kSpriteImageCacheSize];
extern DWORD g_SpriteTextureMode;

// Loading (sprite folder, path kind 3).
ISprite* LoadSprite(const char* name, INT share);
BOOL LoadSpriteFile(const char* name, SpriteFile* rec, INT share);
// The parse behind LoadSpriteFile, from bytes already in memory; rec is zeroed first.
BOOL ParseSpriteFile(const char* name, const BYTE* data, size_t size, SpriteFile* rec, INT share);
SpriteImage* LoadSpriteImage(const char* name, DWORD kind, INT isSPX, INT share);
void ReleaseSpriteFile(SpriteFile* rec);
void ReleaseSpriteImage(SpriteImage* image);

// Scripts.
float ParseSpriteNumber(const char** cursor);
// Reads a number as ParseSpriteNumber does, never at or past end.
float ParseSpriteNumberN(const char** cursor, const char* end);
// Appends one compiled record (label, codes, end word) for the script text at out, loading the
// file's sound cues. Returns the record's bytes, or 0 when it would not fit in cap bytes.
size_t CompileSpriteAnimation(SpriteFile* file, const char* label, const BYTE* text, size_t len,
                              WORD* out, size_t cap);

// The pool.
void UpdateAllSprites(DWORD elapsedMs);
void ClearSpriteDrawnFlags();
void DrawAllSprites();
void ReleaseAllSprites();
// Lets the drawing's once-only log lines (the vertex limit) be written again; ReleaseAllSprites
// calls it, since a new run of sprites starts after it.
void ResetSpriteDrawLog();
BOOL ReleaseSpriteCallback(ISprite* sprite, DWORD overMs, DWORD_PTR param);
DWORD SetSpriteTextureMode(DWORD mode);

// The shared Direct3D quad state of one frame's gathering.
struct SpriteBatch {
  SpriteBatch* next;
  IDDSurface* texture;
  DWORD kind;
  DWORD capacity;
  DWORD count;
  WORD* indices;
};
extern SpriteBatch* g_SpriteBatches;
extern D3DTLVERTEX* g_SpriteVertices;
extern WORD g_SpriteVertexCount;
extern WORD g_SpriteVertexCapacity;
