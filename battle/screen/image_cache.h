// The image cache: the battle screen's pictures shared by path (or by a key) between gadgets,
// backdrops and the battle, as plain surfaces for blits or as textures for quads.
#pragma once

#include "core/object.h"
#include "platform/sys/types.h"

struct IDDSurface;
class IImageCache;
class PtrArray;

// Request kinds: only the high 16 bits count.
enum : DWORD {
  IMAGE_SURFACE = 0x10000,
  IMAGE_TEXTURE = 0x20000,
  IMAGE_KIND_MASK = 0xFFFF0000u,
};

// One shared picture; lives from its first request to the release of its last handle.
struct ImageCacheEntry {
  IDDSurface* surface;  // one reference belongs to the entry
  int32_t refCount;     // live handles
  IImageCache* cache;   // null once the cache has been freed
  UINT_PTR userWord;    // the user's; pointer-sized
  DWORD keyKind;        // request kind + 1 (by name) or + 2 (by key)
  char* name;           // by name: heap copy of the path, compared without regard to case
  UINT_PTR key;         // by key: the requester's value
};

// A requester's handle on an entry; destroying it drops the reference.
class IImageRef : public IObject {
 public:
  IImageRef() = default;
  ~IImageRef() override { Close(); }

  BOOL Reset() override;  // releases the entry reference
  void Destroy() override { delete this; }

  IDDSurface* GetSurface() const;  // null for an empty handle
  BOOL SetUserWord(UINT_PTR word);

  ImageCacheEntry* entry = nullptr;
};

class IImageCache : public IObject {
 public:
  IImageCache() = default;
  ~IImageCache() override { Close(); }

  BOOL Free() override;   // entries live on with their handles; 0 while the list is busy
  BOOL Reset() override;  // destroys the entry list
  void Destroy() override { delete this; }

  IImageRef* Load(DWORD kind, const char* path, DWORD caps);
  // A blank picture the cache does not keep: the caller releases it.
  IDDSurface* Create(DWORD kind, DWORD width, DWORD height, DWORD caps);
  IImageRef* Register(DWORD kind, UINT_PTR key, DWORD width, DWORD height, BOOL grow, DWORD caps);
  BOOL Contains(DWORD kind, const char* path);
  BOOL ContainsObject(DWORD kind, UINT_PTR key);
  IDDSurface* LoadRaw(DWORD kind, const char* path, DWORD caps);
  BOOL Unregister(ImageCacheEntry* entry);
  // Restore callback of the pictures made by copying their texture version.
  static int32_t RestoreSurface(IDDSurface* surface, uintptr_t entry);

  PtrArray* entries = nullptr;  // null until the first request

 private:
  BOOL EnsureList();
  ImageCacheEntry* FindByName(DWORD keyKind, const char* path);
  ImageCacheEntry* FindByKey(DWORD keyKind, UINT_PTR key);
};

extern IImageCache g_ImageCache;
