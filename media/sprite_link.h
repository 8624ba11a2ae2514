// The calls the sprite module makes of the foundation, the surfaces, Direct3D and the sound
// library, gathered in one file so that the sprite code itself stays plain.
#pragma once

#include <cstddef>
#include <string>

#include "media/d3dmath.h"
#include "platform/d3d/d3dtypes.h"
#include "platform/sys/types.h"

struct IDDSurface;
struct IDirectSoundBuffer;

// One log line (the foundation's log file).
void SpriteLog(const char* fmt, ...);
// A whole file of the sprite folder in a fresh block (freed with SpriteFreeFile), or null.
BYTE* SpriteLoadFile(const char* name, DWORD* size);
void SpriteFreeFile(BYTE* data);
// Sound cues: a sound of the sound folder by name, played once at the sound-effect volume.
IDirectSoundBuffer* SpriteCueLoad(const char* name);
void SpriteCuePlay(IDirectSoundBuffer* buffer);
void SpriteCueRelease(IDirectSoundBuffer** buffer);
// Pictures of the sprite folder: the resolved path of a picture name, and the surface loaded from
// it (a texture when asked) with black as its source colour key, or null.
std::string SpriteImagePath(const char* name);
IDDSurface* SpriteLoadSurface(const char* path, bool texture);
bool SpriteSurfaceNameIs(IDDSurface* surface, const char* path);
void SpriteLoadAntiMap(IDDSurface* surface, const char* path);
void SpriteReleaseSurface(IDDSurface** surface);

// Drawing. A two-dimensional copy of the source rectangle with its top-left at (x, y) by blend
// kind (0 colour key, 1 alpha, 2 additive, 3 subtractive, 4 colour key then edge smoothing),
// mirrored by SPRITE_BLIT_MIRROR_ bits; results are not looked at.
enum : DWORD { SPRITE_BLIT_MIRROR_X = 1, SPRITE_BLIT_MIRROR_Y = 2 };
void SpriteBlit2D(IDDSurface* target, LONG x, LONG y, IDDSurface* source, RECT* srcRect, DWORD kind,
                  DWORD mirror, DWORD alpha);
void SpriteSurfaceSize(IDDSurface* surface, float* width, float* height);
// Whether a picture's record holds a surface to draw from (one whose load failed may not).
bool SpriteSurfaceUsable(IDDSurface* surface);
IDDSurface* SpriteBackBuffer();
bool SpriteInScene();
void SpriteWorldToScreen(Vec3* out, const Vec3* world);
// The Direct3D passes: the opaque states, then the blend of kinds 1 to 3, one indexed
// triangle-list call per batch (retried once after restoring lost surfaces), and the end states.
void SpriteRenderBegin();
void SpriteRenderBlend(DWORD kind);
void SpriteRenderBatch(IDDSurface* texture, D3DTLVERTEX* vertices, DWORD vertexCount, WORD* indices,
                       DWORD indexCount);
void SpriteRenderEnd();
