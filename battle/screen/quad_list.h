// Vertex buffers and quad lists: a fixed number of textured four-vertex quads in one Direct3D
// vertex buffer, with the shown quads kept as a sorted index list and drawn in one call.
#pragma once

#include "core/object.h"
#include "platform/d3d/d3d.h"
#include "platform/sys/types.h"

struct IDDSurface;

class IVertexBuffer : public IObject {
 public:
  IVertexBuffer() = default;
  ~IVertexBuffer() override { Close(); }

  BOOL Free() override;  // releases the vertex buffer
  void Destroy() override { delete this; }
  virtual BOOL Draw(float z) = 0;

  BOOL Create(DWORD fvf, DWORD vertexCount);
  BOOL Recreate(DWORD fvf, DWORD vertexCount);
  void* Lock(DWORD flags, DWORD* size);  // null without a buffer or when the lock fails
  BOOL Unlock();

  IDirect3DVertexBuffer7* buffer = nullptr;
};

class IQuadList : public IVertexBuffer {
 public:
  IQuadList() = default;
  ~IQuadList() override { Close(); }

  BOOL Free() override;  // buffer, index records, capacity and shown count
  virtual BOOL Resize(DWORD quads) = 0;

  // quad -1 (any negative) means all; 0 without index storage or for a quad past the capacity.
  BOOL SetShown(int quad, BOOL shown);
  DWORD GetCapacity() const { return capacity; }

  DWORD capacity = 0;  // quads
  DWORD shownCount = 0;
  // Six indices per quad; the first shownCount records are the shown quads, ascending.
  WORD* indices = nullptr;

 protected:
  BOOL CreateQuads(DWORD fvf, DWORD quads, const void* initialVertex);
  BOOL ResizeQuads(DWORD quads);
  BOOL DrawQuads();
  virtual BOOL CreateList(DWORD quads) = 0;
};

// Pre-transformed screen-space quads (D3DTLVERTEX); their depth is rewritten only when it changes.
class IQuadList2D : public IQuadList {
 public:
  IQuadList2D() = default;
  ~IQuadList2D() override { Close(); }

  BOOL Free() override;  // depth 0, then the list
  void Destroy() override { delete this; }
  BOOL Draw(float z) override;
  BOOL Resize(DWORD quads) override;
  BOOL Create(DWORD quads) { return CreateList(quads); }

  // Quad helpers: v is the first of a quad's four vertices (top-left, top-right, bottom-left,
  // bottom-right) inside the locked buffer; null does nothing.
  void SetUV(D3DTLVERTEX* v, float u0, float v0, float u1, float v1);
  void SetUVPixels(D3DTLVERTEX* v, IDDSurface* surface, float x0, float y0, float x1, float y1);
  void SetRect(D3DTLVERTEX* v, float x0, float y0, float x1, float y1, float z);
  void SetCorners(D3DTLVERTEX* v, const D3DVECTOR* tl, const D3DVECTOR* tr, const D3DVECTOR* bl,
                  const D3DVECTOR* br, float z);
  void Offset(D3DTLVERTEX* v, float dx, float dy, float dz);

  float depth = 0.0f;  // last written into every vertex

 protected:
  BOOL CreateList(DWORD quads) override;
};

// Lit world-space quads (D3DLVERTEX).
class IQuadList3D : public IQuadList {
 public:
  IQuadList3D() = default;
  ~IQuadList3D() override { Close(); }

  void Destroy() override { delete this; }
  BOOL Draw(float z) override;  // z is not used
  BOOL Resize(DWORD quads) override;
  BOOL Create(DWORD quads) { return CreateList(quads); }

  void SetUV(D3DLVERTEX* v, float u0, float v0, float u1, float v1);
  void SetUVPixels(D3DLVERTEX* v, IDDSurface* surface, float x0, float y0, float x1, float y1);
  void SetXY(D3DLVERTEX* v, float x0, float y0, float x1, float y1);
  void Offset(D3DLVERTEX* v, float dx, float dy, float dz);

 protected:
  BOOL CreateList(DWORD quads) override;
};
