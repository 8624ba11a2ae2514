// What the sprite module takes from the foundation, the surfaces and the sound library: their
// headers where they exist, and the few calls the sprite code makes of them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/d3d/d3dtypes.h"
#include "platform/sys/types.h"

#if __has_include("media/d3dmath.h")
#include "media/d3dmath.h"
#else
// Stand-in until the vector module lands: three floats, constructed unset.
struct Vec3 {
  float x, y, z;
};
#endif

class IDDSurface;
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
