// The image cache: shared entries by path or key, the square-picture copy and its restore.
#include "battle/screen/image_cache.h"

#include <cstring>
#include <new>

#include "core/util.h"
#include "media/d3d_state.h"
#include "media/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/text.h"

// Hands out counted handles on shared pictures, so that requests for the same kind and path, or
// the same kind and key, get one surface. Load and Register look for an entry, raise its count or
// make a new one with a count of 1, and tie it to a fresh IImageRef. Resetting the last handle
// takes the entry off the list and frees it. The handles keep entries alive, not the list, so
// freeing the cache merely cuts each entry's pointer back to it.
IImageCache g_ImageCache;

namespace {

// Added to the request kind, which sits in the high 16 bits: a texture loaded by path has keyKind
// 0x20001. Named and keyed entries therefore cannot match each other.
constexpr DWORD kKeyByName = 1;
constexpr DWORD kKeyByKey = 2;
constexpr DWORD kLargestCopiedSide = 256;

bool SurfaceKind(DWORD kind) { return kind == IMAGE_SURFACE || kind == IMAGE_TEXTURE; }

// Copies w x h pixels from the top-left of one surface to the other through their contexts.
bool CopyThroughDC(IDDSurface* to, IDDSurface* from, int w, int h) {
  HDC dst = nullptr, src = nullptr;
  if (FAILED(to->GetDC(&dst))) return false;
  if (FAILED(from->GetDC(&src))) {
    // The first context is already held here and must be given back on this path too.
    to->ReleaseDC(dst);
    return false;
  }
  // Source and target sizes are equal, so nothing is scaled; GDI converts between the pixel
  // formats if they differ.
  const BOOL ok = StretchBlt(dst, 0, 0, w, h, src, 0, 0, w, h, SRCCOPY);
  from->ReleaseDC(src);
  to->ReleaseDC(dst);
  return ok != 0;
}

void FreeEntry(ImageCacheEntry* e) {
  // Keyed entries have no name of their own. The entry must be off the list before it is freed, or
  // the list would keep a dangling pointer.
  if (e->keyKind & kKeyByName) delete[] e->name;
  SafeReleaseSurface(&e->surface);
  delete e;
}

}  // namespace

// ---- handles ----

BOOL IImageRef::Reset() {
  if (entry) {
    // Going from 2 to 1 just detaches this handle; going from 1 to 0 frees the picture. With a
    // null cache pointer there is no list left to leave.
    if (--entry->refCount < 1) {
      if (entry->cache) entry->cache->Unregister(entry);
      FreeEntry(entry);
    }
    entry = nullptr;
  }
  return IObject::Reset();
}

IDDSurface* IImageRef::GetSurface() const { return entry ? entry->surface : nullptr; }

BOOL IImageRef::SetUserWord(UINT_PTR word) {
  if (!entry) return FALSE;
  // The word lives in the shared entry, so each handle on the picture sees the last value written.
  entry->userWord = word;
  return TRUE;
}

// ---- the cache ----

BOOL IImageCache::Free() {
  if (entries) {
    if (entries->IsBusy()) return FALSE;
    // The back pointers are cut before the list is emptied, so a handle released later skips
    // Unregister and still frees its entry.
    for (int i = 0; i < entries->GetCount(); ++i)
      static_cast<ImageCacheEntry*>(entries->ElementAt(i))->cache = nullptr;
    entries->Free();
  }
  return IObject::Free();
}

BOOL IImageCache::Reset() {
  delete entries;
  entries = nullptr;
  return IObject::Reset();
}

BOOL IImageCache::EnsureList() {
  if (!entries) entries = new (std::nothrow) PtrArray();
  return entries != nullptr;
}

// A linear search that takes the path as spelled, apart from case: a relative and a full path to
// one file make two entries, as do a surface and a texture of the same path.
ImageCacheEntry* IImageCache::FindByName(DWORD keyKind, const char* path) {
  if (!entries || !path) return nullptr;
  for (int i = 0; i < entries->GetCount(); ++i) {
    auto* e = static_cast<ImageCacheEntry*>(entries->ElementAt(i));
    if (e->keyKind == keyKind && e->name && lstrcmpiA(e->name, path) == 0) return e;
  }
  return nullptr;
}

ImageCacheEntry* IImageCache::FindByKey(DWORD keyKind, UINT_PTR key) {
  if (!entries) return nullptr;
  for (int i = 0; i < entries->GetCount(); ++i) {
    auto* e = static_cast<ImageCacheEntry*>(entries->ElementAt(i));
    if (e->keyKind == keyKind && e->key == key) return e;
  }
  return nullptr;
}

BOOL IImageCache::Contains(DWORD kind, const char* path) {
  kind &= IMAGE_KIND_MASK;
  return FindByName(kind + kKeyByName, path) != nullptr;
}

BOOL IImageCache::ContainsObject(DWORD kind, UINT_PTR key) {
  kind &= IMAGE_KIND_MASK;
  return FindByKey(kind + kKeyByKey, key) != nullptr;
}

// Takes the entry off the list; freeing it is left to the caller, as IImageRef::Reset does.
BOOL IImageCache::Unregister(ImageCacheEntry* entry) {
  if (!entries || !entry) return FALSE;
  const int i = entries->Find(entry);
  return i >= 0 && entries->RemoveAt(i);
}

// Goes past the cache, so the caller owns the returned reference. The caps apply to plain surfaces
// and are ignored for textures.
IDDSurface* IImageCache::LoadRaw(DWORD kind, const char* path, DWORD caps) {
  IDDSurface* s = nullptr;
  switch (kind & IMAGE_KIND_MASK) {
    case IMAGE_SURFACE:
      if (FAILED(DD_LoadBitmap(path, caps, &s))) SafeReleaseSurface(&s);
      return s;
    case IMAGE_TEXTURE:
      // The texture loader leaves an empty record in its output when the picture fails.
      if (FAILED(D3D_LoadTexture(path, &s))) SafeReleaseSurface(&s);
      return s;
    default:
      return nullptr;
  }
}

// The caps count when the picture is first loaded; a later request for the same path gets the
// existing surface whatever caps it passes.
IImageRef* IImageCache::Load(DWORD kind, const char* path, DWORD caps) {
  kind &= IMAGE_KIND_MASK;
  if (!SurfaceKind(kind) || !path) return nullptr;
  ImageCacheEntry* found = FindByName(kind + kKeyByName, path);
  if (!entries && !EnsureList()) return nullptr;
  IImageRef* ref = new (std::nothrow) IImageRef();
  if (!ref) return nullptr;
  if (found) {
    ++found->refCount;
    ref->entry = found;
    return ref;
  }

  IDDSurface* surface = nullptr;
  bool copied = false;
  if (kind == IMAGE_SURFACE) {
    // Small square pictures go through their texture version into a plain surface.
    if (IDDSurface* texture = LoadRaw(IMAGE_TEXTURE, path, caps)) {
      const DWORD w = texture->width, h = texture->height;
      // A 64 x 64 picture is copied, while 64 x 32 or 512 x 512 goes on to the direct load below.
      // A failed copy ends there as well, because its surface is released and nulled.
      if (w == h && w > 0 && w <= kLargestCopiedSide) {
        surface = Create(IMAGE_SURFACE, w, h, caps);
        if (surface && !CopyThroughDC(surface, texture, (int)w, (int)h)) SafeReleaseSurface(&surface);
        copied = surface != nullptr;
      }
      texture->Release();
    }
  }
  if (!surface) surface = LoadRaw(kind, path, caps);
  if (!surface) {
    ref->Destroy();
    return nullptr;
  }

  auto* e = new (std::nothrow) ImageCacheEntry();
  char* name = new (std::nothrow) char[strlen(path) + 1];
  // No entry owns the surface yet, so it has to be released by hand along with whichever
  // allocation succeeded.
  if (!e || !name) {
    delete e;
    delete[] name;
    surface->Release();
    ref->Destroy();
    return nullptr;
  }
  memcpy(name, path, strlen(path) + 1);
  e->surface = surface;
  e->refCount = 1;
  e->cache = this;
  e->keyKind = kind + kKeyByName;
  e->name = name;
  // The entry is the callback's parameter because it holds the path from which the pixels can be
  // loaded again.
  if (copied) surface->SetRestoreCallback(RestoreSurface, (uintptr_t)e);
  entries->Add(e);
  ref->entry = e;
  return ref;
}

// Blanks the surface, loads the texture version again by the entry's path and copies it over. If
// the texture cannot be loaded the surface stays blank, and the answer is 1 in either case.
int32_t IImageCache::RestoreSurface(IDDSurface* surface, uintptr_t param) {
  if (!surface) return 1;
  surface->Fill(nullptr, 0);
  auto* e = reinterpret_cast<ImageCacheEntry*>(param);
  if (!e || (e->keyKind & IMAGE_KIND_MASK) != IMAGE_SURFACE || !e->name) return 1;
  if (IDDSurface* texture = g_ImageCache.LoadRaw(IMAGE_TEXTURE, e->name, 0)) {
    // The smaller of both sizes keeps the copy inside both surfaces.
    const DWORD w = MinUInt(surface->width, texture->width);
    const DWORD h = MinUInt(surface->height, texture->height);
    CopyThroughDC(surface, texture, (int)w, (int)h);
    texture->Release();
  }
  return 1;
}

// A plain surface gets the size asked for; a texture is made square on the longer side, so 100 x
// 60 becomes 100 x 100.
IDDSurface* IImageCache::Create(DWORD kind, DWORD width, DWORD height, DWORD caps) {
  kind &= IMAGE_KIND_MASK;
  IDDSurface* s = nullptr;
  if (kind == IMAGE_SURFACE) {
    if (FAILED(DD_CreateSurface(width, height, caps, &s))) SafeReleaseSurface(&s);
    return s;
  }
  if (kind != IMAGE_TEXTURE) return nullptr;

  // A texture is matched to the back buffer's colour depth, so none can be made before there is a
  // back buffer.
  IDDSurface* back = DD_GetBackBuffer();
  if (!back) return nullptr;
  DDSURFACEDESC2 bd{};
  bd.dwSize = sizeof bd;
  if (FAILED(back->GetSurfaceDesc(&bd))) return nullptr;

  const DWORD side = MaxUInt(width, height);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  d.dwWidth = d.dwHeight = side;
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  d.ddsCaps.dwCaps2 = DDSCAPS2_HINTDYNAMIC;
  int32_t count = 0;
  const DDPIXELFORMAT* formats = D3D_GetTextureFormats(&count);
  // Takes the first plain RGB format of that depth; comparing the flags for equality leaves out
  // formats that also carry alpha.
  for (int32_t i = 0; formats && i < count; ++i)
    if (formats[i].dwFlags == DDPF_RGB && formats[i].dwRGBBitCount == bd.ddpfPixelFormat.dwRGBBitCount) {
      d.ddpfPixelFormat = formats[i];
      break;
    }
  s = new (std::nothrow) IDDSurface();
  if (!s) return nullptr;
  if (FAILED(s->CreateSurface(&d))) SafeReleaseSurface(&s);
  return s;
}

IImageRef* IImageCache::Register(DWORD kind, UINT_PTR key, DWORD width, DWORD height, BOOL grow,
                                 DWORD caps) {
  kind &= IMAGE_KIND_MASK;
  if (!SurfaceKind(kind) || !EnsureList()) return nullptr;
  ImageCacheEntry* e = FindByKey(kind + kKeyByKey, key);
  IImageRef* ref = new (std::nothrow) IImageRef();
  if (!ref) return nullptr;
  if (e) {
    // A surface large enough in both directions is reused as it is: 128 x 128 serves a request for
    // 100 x 60. A smaller one fails the request unless grow is set, and then a new surface
    // replaces it without the old pixels.
    if (!e->surface || e->surface->width < width || e->surface->height < height) {
      IDDSurface* bigger = grow ? Create(kind, width, height, caps) : nullptr;
      if (!bigger) {
        ref->Destroy();
        return nullptr;
      }
      // Released after the new surface exists, so a failure leaves the entry intact. Existing
      // handles see the new surface through GetSurface, but a surface pointer kept from before is
      // stale.
      SafeReleaseSurface(&e->surface);
      e->surface = bigger;
    }
    ++e->refCount;
  } else {
    IDDSurface* s = Create(kind, width, height, caps);
    e = s ? new (std::nothrow) ImageCacheEntry() : nullptr;
    if (!e) {
      SafeReleaseSurface(&s);
      ref->Destroy();
      return nullptr;
    }
    e->surface = s;
    e->refCount = 1;
    e->cache = this;
    e->keyKind = kind + kKeyByKey;
    e->key = key;
    entries->Add(e);
  }
  ref->entry = e;
  return ref;
}
