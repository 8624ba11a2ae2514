// The sprite module's calls into the foundation, the surfaces, Direct3D and the sound library.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/d3d_state.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/sprite_link.h"
#include "media/surface.h"
#include "platform/sys/heap.h"

// ---- the foundation ----

void SpriteLog(const char* fmt, ...) {
  // Longer messages are cut to 511 characters.
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // Passed as an argument, not as the format, so a percent sign in a file name is printed as it
  // is.
  WriteLog("%s", line);
}

BYTE* SpriteLoadFile(const char* name, DWORD* size) {
  *size = 0;
  const char* path = ResolvePath(PATH_SPRITE, name);
  // An empty path means the name was refused; size is already 0 by then.
  if (!path[0]) return nullptr;
  return LoadFile(path, size, 0);
}

void SpriteFreeFile(BYTE* data) {
  // The counterpart of SpriteLoadFile: blocks from malloc must not be passed here.
  if (data) LocalFree(data);
}

std::string SpriteImagePath(const char* name) {
  // Copied into a string of its own, so the caller can keep it across further path lookups. An
  // empty path is passed on and refused in SpriteLoadSurface.
  return ResolvePath(PATH_SPRITE, name);
}

// ---- sound cues ----

IDirectSoundBuffer* SpriteCueLoad(const char* name) {
  const char* path = ResolvePath(PATH_SOUND, name);
  if (!path[0]) return nullptr;  // refused by the path checks
  // Volume control has to be requested at creation, or SetVolume in SpriteCuePlay would fail. The
  // final 0 loads the sound at its own length.
  return DS_LoadSoundBuffer(path, DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE, 0);
}

void SpriteCuePlay(IDirectSoundBuffer* buffer) {
  // DirectSound counts volume in hundredths of a decibel, from -10000 for silence to 0 for full: a
  // setting of 100 gives 0, 50 gives -5000 and 0 gives -10000.
  buffer->SetVolume((LONG)(g_SoundVolume * 10000 / 100) - 10000);
  DS_Play(buffer, 0);
}

void SpriteCueRelease(IDirectSoundBuffer** buffer) {
  // The pointer is cleared only when the last reference goes; otherwise it stays set, and
  // ReleaseSpriteFile wipes it with the record.
  if (*buffer && (*buffer)->Release() == 0) *buffer = nullptr;
}

// ---- surfaces ----

IDDSurface* SpriteLoadSurface(const char* path, bool texture) {
  if (!path[0]) return nullptr;  // refused by the path checks
  IDDSurface* s = nullptr;
  if (texture)
    D3D_LoadTexture(path, &s);
  else
    DD_LoadBitmap(path, 0, &s);
  // Black becomes the transparent colour. The wrapper may exist without a surface inside; it is
  // returned even so, and SpriteSurfaceUsable filters it out when drawing.
  if (s && s->GetSurface()) s->SetColorKeyRGB(0);
  return s;
}

bool SpriteSurfaceUsable(IDDSurface* surface) { return surface && surface->GetSurface(); }

bool SpriteSurfaceNameIs(IDDSurface* surface, const char* path) {
  // Case counts here, unlike in the file cache. The surface must not be null, which
  // LoadSpriteImage checks first.
  return strcmp(surface->GetName(), path) == 0;
}

void SpriteLoadAntiMap(IDDSurface* surface, const char* path) { surface->LoadAntiMap(path); }

void SpriteReleaseSurface(IDDSurface** surface) {
  if ((*surface)->Release() == 0) *surface = nullptr;
}

void SpriteBlit2D(IDDSurface* target, LONG x, LONG y, IDDSurface* source, RECT* srcRect, DWORD kind,
                  DWORD mirror, DWORD alpha) {
  DDBLTFX fx;
  memset(&fx, 0, sizeof fx);
  // DirectDraw requires the structure's size to be filled in.
  fx.dwSize = sizeof fx;
  if (mirror & SPRITE_BLIT_MIRROR_X) fx.dwDDFX |= DDBLTFX_MIRRORLEFTRIGHT;
  if (mirror & SPRITE_BLIT_MIRROR_Y) fx.dwDDFX |= DDBLTFX_MIRRORUPDOWN;
  // Same size as the source, so Blt does not stretch. The blenders below take just the corner.
  RECT dest{x, y, x + (srcRect->right - srcRect->left), y + (srcRect->bottom - srcRect->top)};
  switch (kind) {
    case SPRITE_BLEND_KEY:
    case SPRITE_BLEND_ANTI:
      // DDBLT_DDFX makes Blt read the mirror flags, and DDBLT_KEYSRC leaves out the source's
      // colour-keyed pixels.
      target->Blt(&dest, source, srcRect, DDBLT_WAIT | DDBLT_KEYSRC | DDBLT_DDFX, &fx);
      // Smoothing comes second because it works over the picture just blitted.
      if (kind == SPRITE_BLEND_ANTI) target->BltAnti(x, y, source, srcRect);
      break;
    case SPRITE_BLEND_ALPHA:
      fx.dwAlphaSrcConst = alpha;
      target->BltAlpha(x, y, source, srcRect, &fx);
      break;
    case SPRITE_BLEND_ADD:
      fx.dwAlphaSrcConst = alpha;
      target->BltAdd(x, y, source, srcRect, &fx);
      break;
    case SPRITE_BLEND_SUB:
      fx.dwAlphaSrcConst = alpha;
      target->BltSub(x, y, source, srcRect, &fx);
      break;
  }
}

// A zero size is reported as 1, since BuildQuads divides by both values.
void SpriteSurfaceSize(IDDSurface* surface, float* width, float* height) {
  *width = surface->width ? (float)surface->width : 1.0f;
  *height = surface->height ? (float)surface->height : 1.0f;
}

IDDSurface* SpriteBackBuffer() { return DD_GetBackBuffer(); }

// ---- Direct3D ----

bool SpriteInScene() { return D3D_IsInScene() != 0; }

void SpriteWorldToScreen(Vec3* out, const Vec3* world) { D3D_WorldToScreen(out, world, nullptr); }

void SpriteRenderBegin() {
  // Point sampling keeps keyed edges sharp, as neighbouring texels are not mixed in.
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  // State for the first pass: source pixels replace the target, depth is tested and written, and
  // keyed texels are skipped.
  D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
  D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
}

void SpriteRenderBlend(DWORD kind) {
  switch (kind) {
    case SPRITE_BLEND_ALPHA:
      // Turns blending on and depth writes off for the later passes as well; the additive and
      // subtractive cases change just the factors, so this one has to run before them.
      D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
      D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
      break;
    case SPRITE_BLEND_ADD:
      D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
      break;
    case SPRITE_BLEND_SUB:
      D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
      // Darkens the target by the source colour: a source of 0.25 leaves 0.75 of what was there,
      // and black leaves it unchanged.
      D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
      break;
  }
}

void SpriteRenderBatch(IDDSurface* texture, D3DTLVERTEX* vertices, DWORD vertexCount, WORD* indices,
                       DWORD indexCount) {
  if (!g_D3D || !g_D3D->device) return;
  D3D_SetTexture(0, texture);
  // The vertices are already in screen space, so Direct3D applies no transform or lighting.
  HRESULT hr = g_D3D->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, vertices,
                                                   vertexCount, indices, indexCount, 0);
  // Surfaces can be lost, for instance on a display mode change. They are restored and the batch
  // is tried once more, with the second result ignored.
  if (hr == DDERR_SURFACELOST) {
    DD_RestoreAllSurfaces();
    g_D3D->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, vertices, vertexCount,
                                        indices, indexCount, 0);
  }
}

void SpriteRenderEnd() {
  // Unbinds the last batch's texture and turns depth writes back on. The blend factors stay as the
  // last pass set them, and SpriteRenderBegin sets them afresh.
  D3D_SetTexture(0, nullptr);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
}

