// The pool of 256 sprite instances and their small member operations.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "media/sprite.h"

// Holds the sprites in a fixed array, where a slot counts as free when its file pointer is null.
// Static storage starts zeroed, so the whole pool is free at first. Clone claims a free slot,
// Release zeroes one back to free, and the setters store values that later animation and drawing
// read.
ISprite g_SpritePool[kSpritePoolSize];
DWORD g_SpriteTextureMode = 1;

void ISprite::Zero() { memset(static_cast<void*>(this), 0, sizeof *this); }

void ISprite::SetVisible(BOOL on) {
  if (on)
    flags |= SPRITE_VISIBLE;
  else
    flags &= ~(DWORD)SPRITE_VISIBLE;
}

void ISprite::SetAnimating(BOOL on) {
  if (on)
    flags |= SPRITE_ANIMATING;
  else
    flags &= ~(DWORD)SPRITE_ANIMATING;
}

void ISprite::SetPosition(Vec3 pos) { worldPos = pos; }

void ISprite::SetPos(float x, float y, float z) {
  worldPos.x = x;
  worldPos.y = y;
  worldPos.z = z;
}

void ISprite::GetPosition(Vec3* out) const { *out = worldPos; }

void ISprite::GetPosXYZ(float* x, float* y, float* z) const {
  *x = worldPos.x;
  *y = worldPos.y;
  *z = worldPos.z;
}

void ISprite::SetScreenPos(INT x, INT y, float z) {
  screenPos.x = (float)x;
  screenPos.y = (float)y;
  screenPos.z = z;
}

ISprite* ISprite::SetPosition2D(INT x, INT y) {
  SetScreenPos(x, y, 0.0f);
  return this;
}

void ISprite::GetScreenPos(INT* x, INT* y, float* z) const {
  *x = (INT)screenPos.x;
  *y = (INT)screenPos.y;
  *z = screenPos.z;
}

void ISprite::SetBlendMode(DWORD override_) { blend = override_; }

void ISprite::SetAlpha(INT a) { alpha = a < 0 ? 0 : (a > 255 ? 255 : a); }

void ISprite::SetUpdateCallback(SpriteUpdateProc proc, DWORD_PTR param) {
  updateProc = proc;
  updateParam = param;
}

void ISprite::SetEndCallback(SpriteEndProc proc, DWORD_PTR param) {
  endProc = proc;
  endParam = param;
}

void ISprite::SetEventCallback(SpriteEventProc proc, DWORD_PTR param) {
  eventProc = proc;
  eventParam = param;
}

// A free or hidden sprite gives an inverted rectangle, with right and bottom at -1, which cannot
// be mistaken for a drawn area.
void ISprite::GetRect(RECT* out) const {
  if (!file || !(flags & SPRITE_VISIBLE)) {
    *out = RECT{0, 0, -1, -1};
    return;
  }
  *out = drawn;
}

// The copy takes over everything, including callbacks and the current place in the script. Both
// instances share one file, so its count goes up; a full pool gives null.
ISprite* ISprite::Clone() {
  if (!file) return nullptr;
  for (ISprite& s : g_SpritePool) {
    if (!s.file) {
      memcpy(static_cast<void*>(&s), this, sizeof s);
      ++file->refCount;
      return &s;
    }
  }
  return nullptr;
}

// The file is given back before Zero wipes the pointer to it. A second call finds no file and does
// nothing.
void ISprite::Release() {
  if (!file) return;
  ReleaseSpriteFile(file);
  Zero();
}

void UpdateAllSprites(DWORD elapsedMs) {
  // With no time passed, just the drawn flags are cleared, which Animate otherwise does itself.
  if (elapsedMs == 0) {
    ClearSpriteDrawnFlags();
    return;
  }
  for (ISprite& s : g_SpritePool) s.Animate(elapsedMs);
}

void ClearSpriteDrawnFlags() {
  for (ISprite& s : g_SpritePool) s.drawnFlag = 0;
}

void ReleaseAllSprites() {
  for (ISprite& s : g_SpritePool) s.Release();
  ResetSpriteDrawLog();
}

// Returning 0 makes Animate stop at once, so it does not go on with the zeroed instance.
BOOL ReleaseSpriteCallback(ISprite* sprite, DWORD, DWORD_PTR) {
  if (sprite) sprite->Release();
  return 0;
}

DWORD SetSpriteTextureMode(DWORD mode) {
  DWORD old = g_SpriteTextureMode;
  g_SpriteTextureMode = mode;
  return old;
}

