// The sprite module's calls into the foundation, the surfaces and the sound library.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "media/sprite.h"

void SpriteLog(const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s\n", line);
}

BYTE* SpriteLoadFile(const char*, DWORD* size) {
  *size = 0;
  return nullptr;
}

void SpriteFreeFile(BYTE* data) { free(data); }

IDirectSoundBuffer* SpriteCueLoad(const char*) { return nullptr; }
void SpriteCuePlay(IDirectSoundBuffer*) {}
void SpriteCueRelease(IDirectSoundBuffer** buffer) { *buffer = nullptr; }

std::string SpriteImagePath(const char* name) { return std::string("sprite\\") + name; }
IDDSurface* SpriteLoadSurface(const char*, bool) { return nullptr; }
bool SpriteSurfaceNameIs(IDDSurface*, const char*) { return false; }
void SpriteLoadAntiMap(IDDSurface*, const char*) {}
void SpriteReleaseSurface(IDDSurface** surface) { *surface = nullptr; }
