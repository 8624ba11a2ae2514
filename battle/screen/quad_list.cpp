// Vertex buffers and the 2D and 3D quad lists.
#include "battle/screen/quad_list.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/util.h"
#include "media/d3d_state.h"
#include "media/surface.h"

namespace {

// Keeps textured quads in a Direct3D 7 vertex buffer, four vertices each, and draws the shown ones
// with a single indexed call. Creation fills each vertex from a template and shows all quads;
// callers then lock the buffer, set positions and texture coordinates through the quad helpers,
// and unlock it. SetShown edits the sorted index records without touching vertices, while the 2D
// form also writes its depth into the vertices when Draw gets a different one. A resize rebuilds
// the buffer and copies back what still fits.
constexpr DWORD kVertexBytes = 32;  // both vertex forms
constexpr DWORD kIndicesPerQuad = 6;
constexpr DWORD kWriteLock = DDLOCK_WAIT | DDLOCK_WRITEONLY;
constexpr DWORD kReadLock = DDLOCK_WAIT | DDLOCK_READONLY;
// 16-bit indices reach 65536 vertices: 16384 quads.
constexpr DWORD kMaxQuads = 65536 / 4;
// A depth no Draw asks for, so the next Draw rewrites every vertex.
constexpr float kStaleDepth = 999.0f;

void WriteRecord(WORD* rec, DWORD quad) {
  // Two triangles share the diagonal from vertex 1 to vertex 2 and are wound the same way. Quad 3
  // gives 12, 13, 14 and 13, 15, 14.
  static const WORD kPattern[kIndicesPerQuad] = {0, 1, 2, 1, 3, 2};
  for (DWORD i = 0; i < kIndicesPerQuad; ++i) rec[i] = (WORD)(4 * quad + kPattern[i]);
}
// Works because the first index of a record is 4 * quad. A zeroed record would read as quad 0, so
// only the first shownCount records may be asked.
DWORD QuadOf(const WORD* rec) { return rec[0] / 4u; }

// Both vertex forms keep tu, tv under the same names; their positions differ.
template <class V>
void WriteUV(V* v, float u0, float v0, float u1, float v1) {
  if (!v) return;
  v[0].tu = u0, v[0].tv = v0;
  v[1].tu = u1, v[1].tv = v0;
  v[2].tu = u0, v[2].tv = v1;
  v[3].tu = u1, v[3].tv = v1;
}
template <class V>
void WriteUVPixels(V* v, IDDSurface* surface, float x0, float y0, float x1, float y1) {
  // A surface without size would divide by zero, so the coordinates stay as they were. On a
  // surface 64 pixels wide, x0 = 16 becomes 0.25.
  if (!surface || surface->width == 0 || surface->height == 0) return;
  const float w = (float)surface->width, h = (float)surface->height;
  WriteUV(v, x0 / w, y0 / h, x1 / w, y1 / h);
}

}  // namespace

// ---- vertex buffers ----

BOOL IVertexBuffer::Free() {
  SafeReleaseCom(&buffer);
  return IObject::Free();
}

// Overwrites buffer without releasing it, so an existing one must be freed first, as Recreate and
// CreateQuads do.
BOOL IVertexBuffer::Create(DWORD fvf, DWORD vertexCount) {
  D3DState* s = D3D_State();
  if (!s->direct3D) return FALSE;
  D3DVERTEXBUFFERDESC d{};
  d.dwSize = sizeof d;
  // The hardware transform-and-lighting device takes the driver's placement; any other keeps
  // its vertices in system memory.
  d.dwCaps = D3D_IsTnLHalDevice() ? 0 : D3DVBCAPS_SYSTEMMEMORY;
  d.dwFVF = fvf;
  d.dwNumVertices = vertexCount;
  IDirect3DVertexBuffer7* vb = nullptr;
  if (FAILED(s->direct3D->CreateVertexBuffer(&d, &vb, 0)) || !vb) {
    buffer = nullptr;
    return FALSE;
  }
  buffer = vb;
  return TRUE;
}

BOOL IVertexBuffer::Recreate(DWORD fvf, DWORD vertexCount) {
  Free();
  return Create(fvf, vertexCount);
}

void* IVertexBuffer::Lock(DWORD flags, DWORD* size) {
  if (!buffer) return nullptr;
  void* data = nullptr;
  if (FAILED(buffer->Lock(flags, &data, size))) return nullptr;
  return data;
}

BOOL IVertexBuffer::Unlock() {
  if (!buffer) return FALSE;
  buffer->Unlock();
  return TRUE;
}

// ---- the shown set ----

BOOL IQuadList::Free() {
  delete[] indices;
  indices = nullptr;
  capacity = shownCount = 0;
  return IVertexBuffer::Free();
}

BOOL IQuadList::SetShown(int quad, BOOL shown) {
  if (!indices) return FALSE;
  if (quad >= 0 && (DWORD)quad >= capacity) return FALSE;
  if (quad < 0) {
    if (shown) {
      for (DWORD q = 0; q < capacity; ++q) WriteRecord(indices + kIndicesPerQuad * q, q);
      shownCount = capacity;
    } else {
      memset(indices, 0, sizeof(WORD) * kIndicesPerQuad * capacity);
      shownCount = 0;
    }
    return TRUE;
  }
  // Binary search of the shown records by quad number.
  DWORD lo = 0, hi = shownCount;
  // Ends at the first record whose quad is not below the wanted one. With 0, 2, 5 shown and quad 3
  // wanted, mid 1 moves lo to 2, then mid 2 moves hi to 2, where 3 belongs.
  while (lo < hi) {
    const DWORD mid = (lo + hi) / 2;
    if (QuadOf(indices + kIndicesPerQuad * mid) < (DWORD)quad)
      lo = mid + 1;
    else
      hi = mid;
  }
  const bool found = lo < shownCount && QuadOf(indices + kIndicesPerQuad * lo) == (DWORD)quad;
  if (found && !shown) {
    WORD* rec = indices + kIndicesPerQuad * lo;
    memmove(rec, rec + kIndicesPerQuad, sizeof(WORD) * kIndicesPerQuad * (shownCount - lo - 1));
    --shownCount;
    memset(indices + kIndicesPerQuad * shownCount, 0, sizeof(WORD) * kIndicesPerQuad);
  } else if (!found && shown) {
    // Inserting at the search position keeps the records sorted, as appending and sorting would.
    WORD* rec = indices + kIndicesPerQuad * lo;
    // There is room for one more record, because a quad below capacity that is not shown means
    // shownCount is below capacity.
    memmove(rec + kIndicesPerQuad, rec, sizeof(WORD) * kIndicesPerQuad * (shownCount - lo));
    WriteRecord(rec, (DWORD)quad);
    ++shownCount;
  }
  return TRUE;
}

BOOL IQuadList::CreateQuads(DWORD fvf, DWORD quads, const void* initialVertex) {
  Free();
  // The largest list has 4 * 16384 = 65536 vertices, so its last index, 65535, still fits a WORD.
  if (quads == 0 || quads > kMaxQuads) return FALSE;
  if (!IVertexBuffer::Create(fvf, 4 * quads)) return FALSE;
  auto* v = static_cast<uint8_t*>(Lock(kWriteLock, nullptr));
  indices = v ? new (std::nothrow) WORD[kIndicesPerQuad * quads]() : nullptr;
  if (v) {
    for (DWORD i = 0; i < 4 * quads; ++i) memcpy(v + kVertexBytes * i, initialVertex, kVertexBytes);
    Unlock();
  }
  if (!indices) {
    Free();
    return FALSE;
  }
  capacity = quads;
  SetShown(-1, TRUE);
  return TRUE;
}

// Creating a list frees the old one, so vertices and index records are copied out first. If the
// new size fails, the list is rebuilt at its old capacity and TRUE is still returned; GetCapacity
// tells which size resulted. When that fails too, the list is left empty.
BOOL IQuadList::ResizeQuads(DWORD quads) {
  if (!buffer) return CreateList(quads);
  const DWORD oldCapacity = capacity, oldShown = shownCount;
  std::vector<WORD> savedIndices;
  std::vector<uint8_t> savedVertices;
  bool ok = indices != nullptr;
  if (ok) {
    savedIndices.assign(indices, indices + kIndicesPerQuad * oldCapacity);
    const void* v = Lock(kReadLock, nullptr);
    ok = v != nullptr;
    if (ok) {
      const auto* b = static_cast<const uint8_t*>(v);
      savedVertices.assign(b, b + 4 * kVertexBytes * oldCapacity);
      Unlock();
    }
  }
  DWORD count = quads;
  if (ok && !CreateList(count)) {
    count = oldCapacity;
    ok = CreateList(count) != 0;
  }
  if (ok) {
    const DWORD keep = MinUInt(oldCapacity, count);
    auto* v = static_cast<uint8_t*>(Lock(kWriteLock, nullptr));
    ok = v != nullptr;
    if (ok) {
      memcpy(v, savedVertices.data(), 4 * kVertexBytes * keep);
      Unlock();
      // The shown records that still name a quad of the new list, in their order.
      DWORD n = 0;
      // CreateList has just shown every quad; clearing the records leaves quads added by growth
      // hidden until SetShown. Shrinking from 8 to 4 with 1, 3, 6 shown keeps the records of 1 and
      // 3.
      memset(indices, 0, sizeof(WORD) * kIndicesPerQuad * count);
      for (DWORD r = 0; r < oldShown; ++r) {
        const WORD* rec = savedIndices.data() + kIndicesPerQuad * r;
        if (QuadOf(rec) < count) memcpy(indices + kIndicesPerQuad * n++, rec, sizeof(WORD) * kIndicesPerQuad);
      }
      shownCount = n;
    }
  }
  if (!ok) {
    Free();
    Reset();
    return FALSE;
  }
  return TRUE;
}

BOOL IQuadList::DrawQuads() {
  if (!buffer || !indices || shownCount == 0) return FALSE;
  IDirect3DDevice7* device = D3D_State()->device;
  if (!device) return FALSE;
  return SUCCEEDED(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4 * capacity, indices,
                                                  kIndicesPerQuad * shownCount, 0));
}

// ---- the 2D form ----

BOOL IQuadList2D::Free() {
  depth = 0.0f;
  return IQuadList::Free();
}

BOOL IQuadList2D::CreateList(DWORD quads) {
  // The zeroed sz agrees with the depth of 0 that Free sets, so a first Draw at 0 needs no
  // rewrite.
  D3DTLVERTEX v{};
  v.rhw = 1.0f;
  v.color = 0xFFFFFFFFu;
  return CreateQuads(D3DFVF_TLVERTEX, quads, &v);
}

BOOL IQuadList2D::Resize(DWORD quads) {
  const BOOL ok = ResizeQuads(quads);
  // Copied vertices keep their old depth while added ones have 0, so no single value describes the
  // buffer until Draw rewrites it.
  if (ok) depth = kStaleDepth;
  return ok;
}

BOOL IQuadList2D::Draw(float z) {
  if (!buffer || !indices || shownCount == 0) return FALSE;
  if (z != depth) {
    if (auto* v = static_cast<D3DTLVERTEX*>(Lock(kWriteLock, nullptr))) {
      // Hidden quads get the depth too, so showing one later needs no vertex write.
      for (DWORD i = 0; i < 4 * capacity; ++i) v[i].sz = z;
      Unlock();
    }
    depth = z;
  }
  return DrawQuads();
}

void IQuadList2D::SetUV(D3DTLVERTEX* v, float u0, float v0, float u1, float v1) { WriteUV(v, u0, v0, u1, v1); }

void IQuadList2D::SetUVPixels(D3DTLVERTEX* v, IDDSurface* surface, float x0, float y0, float x1, float y1) {
  WriteUVPixels(v, surface, x0, y0, x1, y1);
}

void IQuadList2D::SetRect(D3DTLVERTEX* v, float x0, float y0, float x1, float y1, float z) {
  if (!v) return;
  v[0].sx = x0, v[0].sy = y0;
  v[1].sx = x1, v[1].sy = y0;
  v[2].sx = x0, v[2].sy = y1;
  v[3].sx = x1, v[3].sy = y1;
  // The depth member is not updated here, so Draw leaves this z alone as long as it is called with
  // the depth it last recorded.
  for (int i = 0; i < 4; ++i) v[i].sz = z;
}

void IQuadList2D::SetCorners(D3DTLVERTEX* v, const D3DVECTOR* tl, const D3DVECTOR* tr, const D3DVECTOR* bl,
                             const D3DVECTOR* br, float z) {
  if (!v) return;
  const D3DVECTOR* p[4] = {tl, tr, bl, br};
  for (int i = 0; i < 4; ++i) {
    v[i].sx = p[i]->x;
    v[i].sy = p[i]->y;
    v[i].sz = z;
  }
}

void IQuadList2D::Offset(D3DTLVERTEX* v, float dx, float dy, float dz) {
  if (!v) return;
  for (int i = 0; i < 4; ++i) v[i].sx += dx, v[i].sy += dy, v[i].sz += dz;
}

// ---- the 3D form ----

BOOL IQuadList3D::CreateList(DWORD quads) {
  D3DLVERTEX v{};
  v.color = 0xFFFFFFFFu;
  return CreateQuads(D3DFVF_LVERTEX, quads, &v);
}

BOOL IQuadList3D::Resize(DWORD quads) { return ResizeQuads(quads); }

BOOL IQuadList3D::Draw(float) { return DrawQuads(); }

void IQuadList3D::SetUV(D3DLVERTEX* v, float u0, float v0, float u1, float v1) { WriteUV(v, u0, v0, u1, v1); }

void IQuadList3D::SetUVPixels(D3DLVERTEX* v, IDDSurface* surface, float x0, float y0, float x1, float y1) {
  WriteUVPixels(v, surface, x0, y0, x1, y1);
}

void IQuadList3D::SetXY(D3DLVERTEX* v, float x0, float y0, float x1, float y1) {
  if (!v) return;
  // Only x and y are written; z keeps its value, which is 0 in a new list until Offset or the
  // caller changes it.
  v[0].x = x0, v[0].y = y0;
  v[1].x = x1, v[1].y = y0;
  v[2].x = x0, v[2].y = y1;
  v[3].x = x1, v[3].y = y1;
}

void IQuadList3D::Offset(D3DLVERTEX* v, float dx, float dy, float dz) {
  if (!v) return;
  for (int i = 0; i < 4; ++i) v[i].x += dx, v[i].y += dy, v[i].z += dz;
}
