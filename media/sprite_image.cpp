// The cache of sprite pictures: shared by exact path, loaded as plain surfaces or as Direct3D
// textures, with black as their colour key and, for anti-aliased images, their edge map.
#include <cstring>
#include <string>

#include "media/sprite.h"
#include "media/sprite_link.h"

SpriteImage g_SpriteImageCache[kSpriteImageCacheSize];

SpriteImage* LoadSpriteImage(const char* name, DWORD kind, INT isSPX, INT share) {
  std::string path = SpriteImagePath(name);
  if (share) {
    for (SpriteImage& im : g_SpriteImageCache) {
      if (im.refCount > 0 && im.surface && SpriteSurfaceNameIs(im.surface, path.c_str())) {
        ++im.refCount;
        return &im;
      }
    }
  }
  SpriteImage* image = nullptr;
  for (SpriteImage& im : g_SpriteImageCache) {
    if (im.refCount <= 0) {
      image = &im;
      break;
    }
  }
  if (!image) return nullptr;
  // A picture that cannot be loaded leaves the image without a surface: its frames draw nothing.
  image->surface = SpriteLoadSurface(path.c_str(), g_SpriteTextureMode && isSPX == 1);
  image->refCount = 1;
  image->kind = kind;
  if (image->surface && kind == SPRITE_BLEND_ANTI) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('\\');
    // Without an extension there is no map name: the image draws without smoothing.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
      SpriteLoadAntiMap(image->surface, (path.substr(0, dot) + ".ant").c_str());
  }
  return image;
}

void ReleaseSpriteImage(SpriteImage* image) {
  if (!image) return;
  if (--image->refCount >= 1) return;
  if (image->surface) SpriteReleaseSurface(&image->surface);
  image->refCount = 0;
}
