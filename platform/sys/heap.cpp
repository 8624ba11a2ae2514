// Local and global memory blocks. Each block carries a small header (size and a tag) in front
// of its bytes, so that a handle that is not a live block is refused instead of freed.
#include "platform/sys/heap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/sys/errors.h"

namespace {

constexpr uint32_t kLiveTag = 0x4C4E514Bu;
constexpr uint32_t kDeadTag = 0x44454144u;

// 16 bytes keep the block as aligned as malloc's own.
struct alignas(16) BlockHeader {
  uint64_t size;
  uint32_t tag;
  uint32_t flags;
};
static_assert(sizeof(BlockHeader) == 16, "header keeps 16-byte alignment");

// Steps back one header from the caller's address, so it only works on the exact pointer that
// Alloc or ReAlloc returned, not one further into the block. Null is refused before the header is
// read.
BlockHeader* HeaderOf(void* mem) {
  if (!mem) return nullptr;
  BlockHeader* h = static_cast<BlockHeader*>(mem) - 1;
  if (h->tag != kLiveTag) return nullptr;
  return h;
}

void* Alloc(UINT flags, size_t bytes) {
  // Keeps the sum below from wrapping: a request of SIZE_MAX - 7 plus the 16 header bytes would
  // come out as 8.
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* raw = (flags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                      : std::malloc(sizeof(BlockHeader) + bytes);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BlockHeader* h = static_cast<BlockHeader*>(raw);
  h->size = bytes;
  h->tag = kLiveTag;
  h->flags = flags;
  return h + 1;
}

void* ReAlloc(void* mem, size_t bytes, UINT flags) {
  BlockHeader* h = HeaderOf(mem);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Taken before realloc, which may release the old header; the zero-fill below starts at this
  // offset.
  size_t old = h->size;
  if (bytes <= old) {
    h->size = bytes;  // shrinking in place keeps the address
    return mem;
  }
  // Either the flags of this call or those stored at allocation permit a move. The stored ones
  // stay as they were, so permission given here lasts for one call.
  if (!((flags | h->flags) & LMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a fixed block cannot grow in place here
    return nullptr;
  }
  void* raw = std::realloc(h, sizeof(BlockHeader) + bytes);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h = static_cast<BlockHeader*>(raw);
  h->size = bytes;
  // Only this call's flags count, not the stored ones. A block of 100 bytes cut to 40 and then
  // grown to 60 gets bytes 40 to 59 cleared, since the old size is the recorded 40.
  if (flags & LMEM_ZEROINIT) std::memset(reinterpret_cast<char*>(h + 1) + old, 0, bytes - old);
  return h + 1;
}

void* Free(void* mem) {
  if (!mem) return nullptr;
  BlockHeader* h = HeaderOf(mem);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  h->tag = kDeadTag;
  std::free(h);
  return nullptr;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, size_t bytes) { return Alloc(flags, bytes); }
HLOCAL LocalReAlloc(HLOCAL mem, size_t bytes, UINT flags) { return ReAlloc(mem, bytes, flags); }
HLOCAL LocalFree(HLOCAL mem) { return Free(mem); }
// No lock count is kept: the handle is already the address, so locking and unlocking only check
// the tag.
LPVOID LocalLock(HLOCAL mem) { return HeaderOf(mem) ? mem : nullptr; }
BOOL LocalUnlock(HLOCAL mem) { return HeaderOf(mem) ? TRUE : FALSE; }
size_t LocalSize(HLOCAL mem) {
  BlockHeader* h = HeaderOf(mem);
  // 0 means either a refused handle or a live empty block.
  return h ? h->size : 0;
}

// The global calls share the local helpers, which test LMEM_ flags, so the GMEM_ values must stay
// equal to them.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return Alloc(flags, bytes); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags) { return ReAlloc(mem, bytes, flags); }
HGLOBAL GlobalFree(HGLOBAL mem) { return Free(mem); }
LPVOID GlobalLock(HGLOBAL mem) { return HeaderOf(mem) ? mem : nullptr; }
BOOL GlobalUnlock(HGLOBAL mem) { return HeaderOf(mem) ? TRUE : FALSE; }
size_t GlobalSize(HGLOBAL mem) {
  BlockHeader* h = HeaderOf(mem);
  return h ? h->size : 0;
}
