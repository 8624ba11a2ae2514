// Local and global memory blocks: handles that are also the block's address, optional
// zero-fill, resize and size queries (the archive directory and clipboard blocks use them).
#pragma once

#include "platform/sys/types.h"

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// Null on failure (last error ERROR_NOT_ENOUGH_MEMORY). A size of 0 gives a valid empty block.
HLOCAL LocalAlloc(UINT flags, size_t bytes);
// Grows or shrinks a block; LMEM_ZEROINIT zero-fills a grown tail. The result is the block's
// new handle (a grown block may move: use the result); null on failure, the old block then
// stays valid. A block allocated fixed moves only when LMEM_MOVEABLE is passed here.
HLOCAL LocalReAlloc(HLOCAL mem, size_t bytes, UINT flags);
// Null on success; the handle itself when it is not a live block.
HLOCAL LocalFree(HLOCAL mem);
LPVOID LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
size_t LocalSize(HLOCAL mem);

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags);
HGLOBAL GlobalFree(HGLOBAL mem);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
