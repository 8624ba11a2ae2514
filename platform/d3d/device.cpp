// The Direct3D object, its device and vertex buffers: state stores with Direct3D's defaults, the
// render target and its attached Z buffer, and the draw calls that feed the vertex pipeline.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <thread>

#include "platform/d3d/d3d.h"
#include "platform/d3d/pipeline.h"
#include "platform/d3d/raster.h"

// Implements the Direct3D 7 object, its device and its vertex buffers in software, drawing into
// DirectDraw surfaces. Most device setters just store a value; a draw call binds the target,
// snapshots the stores into a RasterState and a PipelineState, and passes both with the vertices
// to DrawBatch. Commands can stay queued in the rasteriser, so Flush has to run before the target
// or the thread count changes, and Flush is also where textures held for queued draws are
// released. Live devices are listed so that a hook given to DirectDraw can flush them before
// surface memory is touched elsewhere.
const GUID IID_IDirect3D7 = {0x51d3a7c1, 0x3a21, 0x4e58, {0x9b, 0x1e, 0x07, 0x51, 0x3d, 0x70, 0x00, 0x01}};
const GUID IID_IDirect3DTnLHalDevice = {0x51d3a7c1, 0x3a21, 0x4e58, {0x9b, 0x1e, 0x07, 0x51, 0x3d, 0x70, 0x00, 0x02}};
const GUID IID_IDirect3DHALDevice = {0x51d3a7c1, 0x3a21, 0x4e58, {0x9b, 0x1e, 0x07, 0x51, 0x3d, 0x70, 0x00, 0x03}};
const GUID IID_IDirect3DRGBDevice = {0x51d3a7c1, 0x3a21, 0x4e58, {0x9b, 0x1e, 0x07, 0x51, 0x3d, 0x70, 0x00, 0x04}};
const GUID IID_IDirect3DVertexBuffer7 = {0x51d3a7c1, 0x3a21, 0x4e58, {0x9b, 0x1e, 0x07, 0x51, 0x3d, 0x70, 0x00, 0x05}};

namespace d3d {

namespace {

// Stages 2 to 7 keep their states and textures but never reach the raster state; ValidateDevice
// reports them when the chain of enabled stages runs that far.
constexpr int kStages = 8;        // stored; the first two are drawn
constexpr int kDrawnStages = 2;
// Limits the lights enabled at one time, not the lights stored: the map may hold more slots.
constexpr DWORD kMaxLights = 8;
constexpr DWORD kMaxTexture = 4096;  // the largest surface DirectDraw makes
// As many vertices as a 16-bit index can name, 0 to 65535; it bounds both a single draw and a
// vertex buffer.
constexpr DWORD kMaxVertices = 65536;

// Zero or less means not set. It is read when a device is constructed, so a change does not reach
// devices that already exist.
int g_defaultThreads = 0;

// One thread unless asked: with more, draws are queued until the scene ends, and DirectDraw does
// not yet tell the device when other code reads or writes a surface in the middle of a scene.
int DefaultThreads() { return g_defaultThreads > 0 ? g_defaultThreads : 1; }

// The formats accepted for a render target. DuDv88 is offered as a texture format but is absent
// here, so a bump map cannot be drawn into.
bool Renderable(PixelKind k) {
  return k == PixelKind::RGB565 || k == PixelKind::XRGB1555 || k == PixelKind::ARGB1555 ||
         k == PixelKind::ARGB4444 || k == PixelKind::XRGB8888 || k == PixelKind::ARGB8888;
}

// The position in this array is the device kind used everywhere else: MakeCaps, the strings in
// EnumDevices and Device::kind_ all rely on this order, so they have to change together.
const GUID* const kKinds[3] = {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice,
                               &IID_IDirect3DRGBDevice};

// Gives -1 for an unknown GUID; callers must test for it before using the result as an index into
// kKinds.
int KindIndex(const GUID& g) {
  for (int i = 0; i < 3; ++i)
    if (*kKinds[i] == g) return i;
  return -1;
}

// The kinds differ just in the hardware bits and the GUID, and all other capabilities are shared.
// The kind indexes kKinds at the end, so it must be 0, 1 or 2.
D3DDEVICEDESC7 MakeCaps(int kind) {
  D3DDEVICEDESC7 d{};
  d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY |
                D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX;
  if (kind == 0) d.dwDevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  if (kind == 1) d.dwDevCaps |= D3DDEVCAPS_HWRASTERIZATION;
  D3DPRIMCAPS p{};
  p.dwSize = sizeof p;
  p.dwMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  p.dwRasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_ZBIAS;
  p.dwZCmpCaps = p.dwAlphaCmpCaps = 0xFF;  // all eight comparisons
  p.dwSrcBlendCaps = p.dwDestBlendCaps = 0x1FFF;  // all thirteen factors
  p.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB |
                  D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  p.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                    D3DPTEXTURECAPS_TRANSPARENCY | D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE;
  p.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR |
                          D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  p.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                           D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_INDEPENDENTUV;
  d.dpcLineCaps = d.dpcTriCaps = p;
  d.dwDeviceRenderBitDepth = 0x400 | 0x100;  // 16 and 32 bits
  // Agrees with BindTarget, which attaches a Z buffer only if it is Z16, and with
  // EnumZBufferFormats.
  d.dwDeviceZBufferBitDepth = 0x400;         // 16 bits
  d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
  d.dwMaxTextureWidth = d.dwMaxTextureHeight = kMaxTexture;
  d.dwMaxTextureRepeat = 0;  // no limit
  d.dwMaxTextureAspectRatio = kMaxTexture;
  d.dwMaxAnisotropy = 1;
  d.dvGuardBandLeft = d.dvGuardBandTop = -8192.0f;
  d.dvGuardBandRight = d.dvGuardBandBottom = 8192.0f;
  d.dwFVFCaps = 2;
  // Has to list the same operations as OpSupported: one is the promise to the game, the other
  // decides what is drawn and what ValidateDevice accepts.
  d.dwTextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                      D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT |
                      D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                      D3DTEXOPCAPS_BUMPENVMAP;
  d.wMaxTextureBlendStages = d.wMaxSimultaneousTextures = kDrawnStages;
  d.dwMaxActiveLights = kMaxLights;
  d.dvMaxVertexW = 1e10f;
  d.deviceGUID = *kKinds[kind];
  d.dwVertexProcessingCaps =
      D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  return d;
}

// The range test relies on the operations from DISABLE to ADDSIGNED having consecutive values.
// Zero falls outside it and counts as unsupported.
bool OpSupported(DWORD op) {
  return (op >= D3DTOP_DISABLE && op <= D3DTOP_ADDSIGNED) || op == D3DTOP_SUBTRACT ||
         op == D3DTOP_BLENDDIFFUSEALPHA || op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BUMPENVMAP;
}

// Float-valued states arrive as raw bits in a DWORD. Copying the bytes keeps the bits, so
// 0x3F800000 becomes 1.0, where a cast would give 1065353216.
float AsFloat(DWORD d) {
  float f;
  memcpy(&f, &d, 4);
  return f;
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

class Direct3D;

// Owns the vertex bytes that the VB draw calls read in place. The reference count starts at one
// for the creator, and the private destructor leaves Release as the way to destroy it.
class VertexBuffer final : public IDirect3DVertexBuffer7 {
 public:
  VertexBuffer(const D3DVERTEXBUFFERDESC& d, const VertexFormat& f) : desc_(d), fmt_(f) {
    // Zero-filled storage that is never resized, so pointers from Lock and Data stay valid while
    // the buffer lives. For example, 100 vertices with a stride of 32 take 3200 bytes.
    data_.assign((size_t)d.dwNumVertices * f.stride, 0);
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirect3DVertexBuffer7) {
      AddRef();
      *out = static_cast<IDirect3DVertexBuffer7*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied first because refs_ no longer exists after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Hands out the live storage, not a copy, and ignores the flags. The output pointer is cleared
  // before the state checks, so a refused lock leaves null. Locks do not nest: a second one fails
  // until Unlock.
  HRESULT Lock(DWORD, void** data, DWORD* size) override {
    if (!data) return DDERR_INVALIDPARAMS;
    *data = nullptr;
    if (optimized_) return D3DERR_VERTEXBUFFEROPTIMIZED;
    if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
    locked_ = true;
    *data = data_.data();
    if (size) *size = (DWORD)data_.size();
    return D3D_OK;
  }
  HRESULT Unlock() override {
    if (!locked_) return D3DERR_VERTEXBUFFERUNLOCKFAILED;
    locked_ = false;
    return D3D_OK;
  }
  // The optimized bit is added to the caller's copy; desc_ itself keeps what the buffer was
  // created with.
  HRESULT GetVertexBufferDesc(D3DVERTEXBUFFERDESC* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = desc_;
    out->dwSize = sizeof(D3DVERTEXBUFFERDESC);
    if (optimized_) out->dwCaps |= D3DVBCAPS_OPTIMIZED;
    return D3D_OK;
  }
  // Leaves the data as it is and only sets a flag that nothing clears: from then on Lock and
  // Optimize fail, while draws still work. The device is tested for null and not otherwise used.
  HRESULT Optimize(IDirect3DDevice7* device, DWORD) override {
    if (!device) return DDERR_INVALIDPARAMS;
    if (optimized_) return D3DERR_VERTEXBUFFEROPTIMIZED;
    if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
    optimized_ = true;
    return D3D_OK;
  }

  // For the device's draw calls, which check Count and Locked before they read through Data.
  const VertexFormat& Format() const { return fmt_; }
  DWORD Count() const { return desc_.dwNumVertices; }
  const uint8_t* Data() const { return data_.data(); }
  bool Locked() const { return locked_; }

 private:
  ~VertexBuffer() = default;
  ULONG refs_ = 1;
  D3DVERTEXBUFFERDESC desc_;
  VertexFormat fmt_;
  std::vector<uint8_t> data_;
  bool locked_ = false, optimized_ = false;
};

// The switch is kept apart from the light so that SetLight can replace the parameters without
// turning the light on or off.
struct LightSlot {
  D3DLIGHT7 light{};
  bool enabled = false;
};

class Device;
// Plain pointers without references: the constructor adds a device and the destructor removes it,
// so FlushAllDevices never meets a dead one.
std::vector<Device*> g_liveDevices;  // main thread only

// Holds references on its owner, its target and the texture bound to each stage, and further ones
// in held_ for textures that queued commands still read.
class Device final : public IDirect3DDevice7 {
 public:
  Device(Direct3D* owner, int kind, IDirectDrawSurface7* target);

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A device answers only to the GUID of the kind it was created as.
    if (*kKinds[kind_] == iid) {
      AddRef();
      *out = static_cast<IDirect3DDevice7*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT GetCaps(D3DDEVICEDESC7* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = MakeCaps(kind_);
    return D3D_OK;
  }
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, void* ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    static const PixelKind kinds[] = {PixelKind::ARGB1555, PixelKind::RGB565,   PixelKind::XRGB1555,
                                      PixelKind::ARGB4444, PixelKind::XRGB8888, PixelKind::ARGB8888,
                                      PixelKind::DuDv88};
    // The format is filled in again for each call, so a callback that changes it does not affect
    // the next one. Cancelling ends the list early and still counts as success.
    for (PixelKind k : kinds) {
      DDPIXELFORMAT f;
      ddraw::FormatOfKind(k, &f);
      if (cb(&f, ctx) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }
  // Binding here reports a lost target before any draw is made. The flag matters beyond
  // validation: with several threads, Draw leaves its commands queued only while a scene is open.
  HRESULT BeginScene() override {
    Record(RecordedCall::kBeginScene);
    if (inScene_) return D3DERR_SCENE_IN_SCENE;
    if (!BindTarget()) return DDERR_SURFACELOST;
    inScene_ = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    Record(RecordedCall::kEndScene);
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    // Comes before the check for a lost target, so the queue is emptied and its textures released
    // even when the call then fails.
    Flush();
    // A lost target keeps the scene open, so that the caller can restore and end it again.
    PixelView v;
    if (!ddraw::SurfacePixels(target_, &v)) return DDERR_SURFACELOST;
    inScene_ = false;
    return D3D_OK;
  }
  HRESULT GetDirect3D(IDirect3D7** out) override;
  // Every check comes before the first change, so a refused target leaves the old one in use. The
  // viewport is not adjusted; BuildRasterState clips it to the new size.
  HRESULT SetRenderTarget(IDirectDrawSurface7* target, DWORD) override {
    RecordedCall* rc = Record(RecordedCall::kRenderTarget);
    if (rc) rc->surface = target;
    if (!target) return DDERR_INVALIDPARAMS;
    PixelView v;
    if (!ddraw::SurfacePixels(target, &v)) return DDERR_SURFACELOST;
    if (!Renderable(v.kind)) return DDERR_INVALIDPIXELFORMAT;
    // The queued commands were meant for the old target, so they must finish while it is still
    // referenced and bound.
    Flush();
    // The new reference is taken before the old one is dropped. If both are the same surface,
    // releasing first could destroy it.
    target->AddRef();
    target_->Release();
    target_ = target;
    BindTarget();
    return D3D_OK;
  }
  HRESULT GetRenderTarget(IDirectDrawSurface7** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    // The caller gets its own reference and must release it.
    target_->AddRef();
    *out = target_;
    return D3D_OK;
  }
  // Clears the given rectangles, each cut to the viewport, or the whole viewport if there are
  // none. All refusals come before any clearing, so a call that asks for colour and a missing Z
  // buffer clears neither.
  HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD) override {
    if (RecordedCall* rc = Record(RecordedCall::kClear)) {
      rc->a = flags;
      rc->b = color;
      rc->z = z;
    }
    if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return DDERR_INVALIDPARAMS;
    if (!BindTarget()) return DDERR_SURFACELOST;
    if ((flags & D3DCLEAR_ZBUFFER) && !raster_.Target().depth.Valid()) return D3DERR_ZBUFFER_NOTPRESENT;
    // The only Z buffers bound are Z16, which has no stencil bits, so a request that includes
    // stencil is refused whole.
    if (flags & D3DCLEAR_STENCIL) return D3DERR_STENCILBUFFER_NOTPRESENT;
    LONG vl = (LONG)viewport_.dwX, vt = (LONG)viewport_.dwY;
    LONG vr = vl + (LONG)viewport_.dwWidth, vb = vt + (LONG)viewport_.dwHeight;
    // Intersects one rectangle with the viewport. With a viewport at x 100 and width 200, vl is
    // 100 and vr is 300, so a rectangle from 50 to 150 is cleared from 100 to 150.
    auto one = [&](LONG l, LONG t, LONG r, LONG b) {
      raster_.Clear(std::max(l, vl), std::max(t, vt), std::min(r, vr), std::min(b, vb),
                    (flags & D3DCLEAR_TARGET) != 0, color, (flags & D3DCLEAR_ZBUFFER) != 0, z);
    };
    // A non-zero count with a null array is treated like no rectangles at all.
    if (count == 0 || !rects) one(vl, vt, vr, vb);
    else
      for (DWORD i = 0; i < count; ++i) one(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    // With one thread the clear is carried out at once; otherwise it stays in the queue, in order
    // with the draws, until a later Flush.
    if (raster_.Threads() == 1) Flush();
    return D3D_OK;
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) override {
    if (RecordedCall* rc = Record(RecordedCall::kTransform)) {
      rc->a = type;
      if (m) rc->matrix = *m;
    }
    // Transform gives null for types other than world, view and projection, which makes those
    // calls fail here.
    D3DMATRIX* slot = Transform(type);
    if (!slot || !m) return DDERR_INVALIDPARAMS;
    *slot = *m;
    return D3D_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) override {
    D3DMATRIX* slot = Transform(type);
    if (!slot || !m) return DDERR_INVALIDPARAMS;
    *m = *slot;
    return D3D_OK;
  }
  // Stores m times the current matrix. Direct3D multiplies row vectors from the left, so m acts on
  // a point first: with a stored translation of 5 along x and an m that scales by 2, x = 1 becomes
  // 2 and then 7.
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) override {
    D3DMATRIX* slot = Transform(type);
    if (!slot || !m) return DDERR_INVALIDPARAMS;
    // The product is built aside because each row of it still needs the old contents of the slot.
    D3DMATRIX r{};
    // Both matrices are walked as 16 consecutive floats, row by row, which depends on the packed
    // layout of D3DMATRIX. Row i, column j is at i * 4 + j, so _23 is element 6.
    const float* a = &m->_11;
    const float* b = &slot->_11;
    float* o = &r._11;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
        o[i * 4 + j] = s;
      }
    *slot = r;
    return D3D_OK;
  }
  HRESULT SetViewport(D3DVIEWPORT7* vp) override {
    if (RecordedCall* rc = Record(RecordedCall::kViewport))
      if (vp) rc->viewport = *vp;
    if (!vp || vp->dwWidth == 0 || vp->dwHeight == 0) return DDERR_INVALIDPARAMS;
    // Written as a negated condition so that a NaN in either depth is refused too. Equal depths
    // are allowed.
    if (!(vp->dvMinZ >= 0 && vp->dvMaxZ <= 1 && vp->dvMinZ <= vp->dvMaxZ)) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    // The sums are made in 64 bits: an x of 0xFFFFFFFF with a width of 2 would wrap to 1 in 32
    // bits and pass. If the surface cannot be described, the size check is skipped.
    if (SUCCEEDED(target_->GetSurfaceDesc(&d)) &&
        ((uint64_t)vp->dwX + vp->dwWidth > d.dwWidth || (uint64_t)vp->dwY + vp->dwHeight > d.dwHeight))
      return DDERR_INVALIDPARAMS;
    viewport_ = *vp;
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT7* vp) override {
    if (!vp) return DDERR_INVALIDPARAMS;
    *vp = viewport_;
    return D3D_OK;
  }
  HRESULT SetMaterial(D3DMATERIAL7* m) override {
    if (RecordedCall* rc = Record(RecordedCall::kMaterial))
      if (m) rc->material = *m;
    if (!m) return DDERR_INVALIDPARAMS;
    material_ = *m;
    return D3D_OK;
  }
  HRESULT GetMaterial(D3DMATERIAL7* m) override {
    if (!m) return DDERR_INVALIDPARAMS;
    *m = material_;
    return D3D_OK;
  }
  HRESULT SetLight(DWORD index, D3DLIGHT7* l) override {
    if (RecordedCall* rc = Record(RecordedCall::kLight)) {
      rc->a = index;
      if (l) rc->light = *l;
    }
    if (!l || l->dltType < D3DLIGHT_POINT || l->dltType > D3DLIGHT_DIRECTIONAL) return DDERR_INVALIDPARAMS;
    // A directional light has no range, so the field is not looked at for that type. The negated
    // form also refuses NaN.
    if (l->dltType != D3DLIGHT_DIRECTIONAL && !(l->dvRange >= 0 && l->dvRange <= D3DLIGHT_RANGE_MAX))
      return DDERR_INVALIDPARAMS;
    // A new index gets a slot that is switched off; an existing slot keeps its switch.
    lights_[index].light = *l;
    return D3D_OK;
  }
  HRESULT GetLight(DWORD index, D3DLIGHT7* l) override {
    auto it = lights_.find(index);
    if (!l || it == lights_.end()) return DDERR_INVALIDPARAMS;
    *l = it->second.light;
    return D3D_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    if (RecordedCall* rc = Record(RecordedCall::kRenderState)) {
      rc->a = s;
      rc->b = v;
    }
    // Keeps the index inside rs_. The value itself is not checked; it is interpreted when the next
    // draw builds its state. Draws already queued have their own RasterState, so no flush is
    // needed here.
    if (s == 0 || s >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    rs_[s] = v;
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
    if (!v || s == 0 || s >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    *v = rs_[s];
    return D3D_OK;
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* v, DWORD n, DWORD) override {
    VertexFormat f;
    // Without a decoded format the vertex stride is unknown, so the failed call is logged without
    // its vertices.
    if (!DecodeFVF(fvf, &f)) return Recorded(type, fvf, nullptr, 0, 0, nullptr, 0, D3DERR_INVALIDVERTEXTYPE);
    // A null pointer is accepted when the count is zero.
    if (n && !v) return DDERR_INVALIDPARAMS;
    return Draw(type, f, (const uint8_t*)v, n, nullptr, 0);
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* v, DWORD n, WORD* idx,
                               DWORD ni, DWORD) override {
    VertexFormat f;
    if (!DecodeFVF(fvf, &f)) return Recorded(type, fvf, nullptr, 0, 0, nullptr, 0, D3DERR_INVALIDVERTEXTYPE);
    if ((n && !v) || (ni && !idx)) return DDERR_INVALIDPARAMS;
    return Draw(type, f, (const uint8_t*)v, n, idx, ni);
  }
  HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* vb, DWORD start,
                          DWORD n, DWORD) override {
    // The cast gives null for a null pointer and for a buffer that is not this implementation's
    // class; both are refused below.
    auto* b = dynamic_cast<VertexBuffer*>(vb);
    // Added in 64 bits so that a large start cannot wrap round and pass: 0xFFFFFFFF plus 1 would
    // be 0 in 32 bits.
    if (!b || (uint64_t)start + n > b->Count()) return DDERR_INVALIDPARAMS;
    if (b->Locked()) return D3DERR_VERTEXBUFFERLOCKED;
    // The start is applied by moving the data pointer: start 10 with a stride of 32 skips 320
    // bytes.
    return Draw(type, b->Format(), b->Data() + (size_t)start * b->Format().stride, n, nullptr, 0);
  }
  HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* vb, DWORD start,
                                 DWORD n, WORD* idx, DWORD ni, DWORD) override {
    auto* b = dynamic_cast<VertexBuffer*>(vb);
    if (!b || (uint64_t)start + n > b->Count() || (ni && !idx)) return DDERR_INVALIDPARAMS;
    if (b->Locked()) return D3DERR_VERTEXBUFFERLOCKED;
    // Because the data pointer is moved to the start vertex, indices count from there: index 0
    // with start 10 is vertex 10 of the buffer.
    return Draw(type, b->Format(), b->Data() + (size_t)start * b->Format().stride, n, idx, ni);
  }
  HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** out) override {
    if (!out || stage >= kStages) return DDERR_INVALIDPARAMS;
    *out = textures_[stage];
    // An empty stage gives null and success; otherwise the caller owns the added reference.
    if (*out) (*out)->AddRef();
    return D3D_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* t) override {
    if (RecordedCall* rc = Record(RecordedCall::kTexture)) {
      rc->a = stage;
      rc->surface = t;
    }
    if (stage >= kStages) return DDERR_INVALIDPARAMS;
    // The new texture is referenced before the old one is released, so binding the same surface
    // again cannot destroy it. Queued draws that use the old texture have their own reference in
    // held_.
    if (t) t->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = t;
    return D3D_OK;
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* v) override {
    if (!v || stage >= kStages || type == 0 || type >= D3DTSS_COUNT) return DDERR_INVALIDPARAMS;
    *v = tss_[stage][type == D3DTSS_ADDRESS ? D3DTSS_ADDRESSU : type];
    return D3D_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD v) override {
    if (RecordedCall* rc = Record(RecordedCall::kStageState)) {
      rc->a = stage;
      rc->b = type;
      rc->c = v;
    }
    if (stage >= kStages || type == 0 || type >= D3DTSS_COUNT) return DDERR_INVALIDPARAMS;
    // The combined state is spread over U and V here because BuildRasterState reads only those
    // two.
    if (type == D3DTSS_ADDRESS) {
      tss_[stage][D3DTSS_ADDRESSU] = tss_[stage][D3DTSS_ADDRESSV] = v;
    }
    tss_[stage][type] = v;
    return D3D_OK;
  }
  // Walks the stages up to the first disabled one, since later stages have no effect. The pass
  // count is written as 1 even if the check then fails.
  HRESULT ValidateDevice(DWORD* passes) override {
    if (passes) *passes = 1;
    for (int s = 0; s < kStages; ++s) {
      DWORD op = tss_[s][D3DTSS_COLOROP];
      if (op == D3DTOP_DISABLE) break;
      if (s >= kDrawnStages) return D3DERR_TOOMANYOPERATIONS;
      if (!OpSupported(op)) return D3DERR_UNSUPPORTEDCOLOROPERATION;
      DWORD aop = tss_[s][D3DTSS_ALPHAOP];
      // The bump operation is accepted for colour only, although OpSupported lets it through.
      if (!OpSupported(aop) || aop == D3DTOP_BUMPENVMAP) return D3DERR_UNSUPPORTEDALPHAOPERATION;
    }
    return D3D_OK;
  }
  HRESULT LightEnable(DWORD index, BOOL enable) override {
    if (RecordedCall* rc = Record(RecordedCall::kLightEnable)) {
      rc->a = index;
      rc->b = (DWORD)enable;
    }
    auto it = lights_.find(index);
    if (it == lights_.end()) {
      // Turning off a light that was never set succeeds and creates no slot.
      if (!enable) return D3D_OK;
      LightSlot s;  // a light never set starts as a white directional light along +z
      s.light.dltType = D3DLIGHT_DIRECTIONAL;
      s.light.dcvDiffuse = {1, 1, 1, 0};
      s.light.dvDirection = {0, 0, 1};
      it = lights_.emplace(index, s).first;
    }
    // The limit applies only when a light goes from off to on, so enabling one that is already on
    // succeeds with eight lit, while a ninth is refused.
    if (enable && !it->second.enabled) {
      DWORD on = 0;
      for (auto& l : lights_) on += l.second.enabled;
      if (on >= kMaxLights) return D3DERR_LIGHT_SET_FAILED;
    }
    it->second.enabled = enable != 0;
    return D3D_OK;
  }
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return DDERR_INVALIDPARAMS;
    *enable = it->second.enabled;
    return D3D_OK;
  }

  void SetThreads(int n) {
    // Work queued under the old thread count is finished before the rasteriser is changed.
    Flush();
    raster_.SetThreads(n);
  }
  // The log stays the caller's and must outlive its use here; null stops recording.
  void SetRecorder(std::vector<RecordedCall>* log) { recorder_ = log; }
  // The order matters: commands point into textures_held_ and read the surfaces' memory, so the
  // rasteriser finishes first, then the descriptions are dropped, and the references last.
  void Flush() {
    raster_.Flush();
    textures_held_.clear();
    for (IDirectDrawSurface7* s : held_) s->Release();
    held_.clear();
  }

 private:
  ~Device();

  // Gives null when nothing is recording. The pointer is into a vector that may move as it grows,
  // so it must be used before the next Record. The setters that record do so before they validate,
  // so their refused calls are logged too.
  RecordedCall* Record(RecordedCall::Kind k) {
    if (!recorder_) return nullptr;
    recorder_->emplace_back();
    recorder_->back().kind = k;
    return &recorder_->back();
  }
  // Logs a draw with its result and returns that result, so that a caller can log and fail in one
  // statement. Vertices and indices are copied because the caller may reuse its arrays: 3 vertices
  // of 32 bytes store 96 bytes.
  HRESULT Recorded(D3DPRIMITIVETYPE type, DWORD fvf, const uint8_t* v, DWORD n, int stride,
                   const WORD* idx, DWORD ni, HRESULT hr) {
    if (RecordedCall* rc = Record(RecordedCall::kDraw)) {
      rc->primitive = type;
      rc->fvf = fvf;
      rc->vertexCount = n;
      if (v) rc->vertices.assign(v, v + (size_t)n * stride);
      if (idx) rc->indices.assign(idx, idx + ni);
      rc->result = hr;
    }
    return hr;
  }

  // The one mapping from transform type to stored matrix, shared by the set, get and multiply
  // calls; null marks a type that is not kept.
  D3DMATRIX* Transform(DWORD type) {
    switch (type) {
      case D3DTRANSFORMSTATE_WORLD: return &world_;
      case D3DTRANSFORMSTATE_VIEW: return &view_;
      case D3DTRANSFORMSTATE_PROJECTION: return &projection_;
      default: return nullptr;
    }
  }

  // Points the rasteriser at the target's memory and its Z buffer; false when the target is lost.
  bool BindTarget() {
    RasterTarget t;
    // On failure the rasteriser keeps its previous target, so callers must not go on to draw.
    if (!ddraw::SurfacePixels(target_, &t.color) || !Renderable(t.color.kind)) return false;
    // A Z buffer that is lost, not Z16 or smaller than the colour surface is left out, and the
    // bind still succeeds without depth. A 640x400 Z buffer is not used with a 640x480 target.
    if (IDirectDrawSurface7* z = ddraw::AttachedZBuffer(target_)) {
      PixelView zv;
      if (ddraw::SurfacePixels(z, &zv) && zv.kind == PixelKind::Z16 && zv.width >= t.color.width &&
          zv.height >= t.color.height)
        t.depth = zv;
    }
    // Memory addresses are compared, not surface pointers, because the same surface can come to
    // have other memory. If nothing differs, the queue is left running.
    const RasterTarget& cur = raster_.Target();
    if (cur.color.bits != t.color.bits || cur.depth.bits != t.depth.bits ||
        cur.color.kind != t.color.kind || cur.color.width != t.color.width) {
      // Commands already queued belong to the old memory and must finish before the target is
      // switched.
      Flush();
      raster_.SetTarget(t);
    }
    return true;
  }

  // Describes a surface for sampling and keeps it alive until the next Flush. Draws that use the
  // same memory, format and colour key share one description.
  const RasterTexture* TextureOf(IDirectDrawSurface7* s) {
    PixelView v;
    if (!s || !ddraw::SurfacePixels(s, &v)) return nullptr;  // unbound or lost: reads as white
    RasterTexture t;
    t.view = v;
    DDCOLORKEY key;
    if (SUCCEEDED(s->GetColorKey(DDCKEY_SRCBLT, &key))) {
      t.hasKey = true;
      t.keyLow = key.dwColorSpaceLowValue;
      // Raises the upper end to at least the lower one, so a key with low 0x20 and high 0 matches
      // just 0x20 and not an inverted range.
      t.keyHigh = std::max(key.dwColorSpaceHighValue, key.dwColorSpaceLowValue);
    }
    // The key takes part in the comparison because a surface whose key changed in the middle of a
    // scene needs a second description; queued draws still use the first.
    for (const RasterTexture& h : textures_held_)
      if (h.view.bits == t.view.bits && h.hasKey == t.hasKey && h.keyLow == t.keyLow &&
          h.keyHigh == t.keyHigh && h.view.kind == t.view.kind)
        return &h;
    s->AddRef();  // the memory must outlive the queued commands
    held_.push_back(s);
    textures_held_.push_back(t);
    // The address stays good while more textures are added because a deque does not move its
    // elements when it grows at the end.
    return &textures_held_.back();
  }

  // Turns the stored states into the compact form the rasteriser reads. It must follow a
  // successful BindTarget, since the clip rectangle is cut to the size of the bound colour
  // surface.
  RasterState BuildRasterState() {
    RasterState s;
    const PixelView& c = raster_.Target().color;
    s.clipLeft = (int)std::min<DWORD>(viewport_.dwX, (DWORD)c.width);
    s.clipTop = (int)std::min<DWORD>(viewport_.dwY, (DWORD)c.height);
    // A viewport can reach past the target if a smaller one was set later: x 600 with width 200 on
    // a 640 wide target gives a right edge of 640. The 64-bit sum keeps large values from
    // wrapping.
    s.clipRight = (int)std::min<uint64_t>((uint64_t)viewport_.dwX + viewport_.dwWidth, (uint64_t)c.width);
    s.clipBottom = (int)std::min<uint64_t>((uint64_t)viewport_.dwY + viewport_.dwHeight, (uint64_t)c.height);
    s.zEnable = rs_[D3DRENDERSTATE_ZENABLE] != 0;
    s.zWrite = rs_[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    s.zFunc = (uint8_t)rs_[D3DRENDERSTATE_ZFUNC];
    s.zBias = (int)std::min<DWORD>(rs_[D3DRENDERSTATE_ZBIAS], 16);
    s.alphaTest = rs_[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
    s.alphaFunc = (uint8_t)rs_[D3DRENDERSTATE_ALPHAFUNC];
    // Clamped before it is narrowed: 256 becomes 255, where a plain cast would give 0.
    s.alphaRef = (uint8_t)std::min<DWORD>(rs_[D3DRENDERSTATE_ALPHAREF], 255);
    s.blend = rs_[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    s.srcBlend = (uint8_t)rs_[D3DRENDERSTATE_SRCBLEND];
    s.dstBlend = (uint8_t)rs_[D3DRENDERSTATE_DESTBLEND];
    s.colorKey = rs_[D3DRENDERSTATE_COLORKEYENABLE] != 0;
    s.specular = rs_[D3DRENDERSTATE_SPECULARENABLE] != 0;
    // Every shade mode other than flat is drawn as Gouraud.
    s.flat = rs_[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    s.perspective = rs_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
    s.textureFactor = rs_[D3DRENDERSTATE_TEXTUREFACTOR];
    for (int i = 0; i < kDrawnStages; ++i) {
      const DWORD* t = tss_[i];
      RasterStage& st = s.stage[i];
      // An unsupported operation disables the stage's colour, which also means that its texture is
      // not fetched below.
      st.colorOp = OpSupported(t[D3DTSS_COLOROP]) ? (uint8_t)t[D3DTSS_COLOROP] : D3DTOP_DISABLE;
      st.colorArg1 = (uint8_t)t[D3DTSS_COLORARG1];
      st.colorArg2 = (uint8_t)t[D3DTSS_COLORARG2];
      st.alphaOp = OpSupported(t[D3DTSS_ALPHAOP]) ? (uint8_t)t[D3DTSS_ALPHAOP] : D3DTOP_DISABLE;
      st.alphaArg1 = (uint8_t)t[D3DTSS_ALPHAARG1];
      st.alphaArg2 = (uint8_t)t[D3DTSS_ALPHAARG2];
      st.addressU = (uint8_t)t[D3DTSS_ADDRESSU];
      st.addressV = (uint8_t)t[D3DTSS_ADDRESSV];
      // 1 stands for point sampling and 2 for every other filter.
      st.magFilter = t[D3DTSS_MAGFILTER] == D3DTFG_POINT ? 1 : 2;
      st.minFilter = t[D3DTSS_MINFILTER] == D3DTFN_POINT ? 1 : 2;
      // Relies on the four bump matrix states being numbered consecutively, each holding the bits
      // of a float.
      for (int k = 0; k < 4; ++k) st.bump[k] = AsFloat(t[D3DTSS_BUMPENVMAT00 + k]);
      st.texture = st.colorOp == D3DTOP_DISABLE ? nullptr : TextureOf(textures_[i]);
    }
    // Runs after the fields above are filled in, as it takes the whole state.
    RasterState_Finish(&s);
    return s;
  }

  // Copies what the vertex stage needs into ps_, which is reused from draw to draw.
  void BuildPipelineState() {
    PipelineState& p = ps_;
    p.world = world_;
    p.view = view_;
    p.projection = projection_;
    p.viewport = viewport_;
    p.lighting = rs_[D3DRENDERSTATE_LIGHTING] != 0;
    p.clipping = rs_[D3DRENDERSTATE_CLIPPING] != 0;
    p.colorVertex = rs_[D3DRENDERSTATE_COLORVERTEX] != 0;
    p.localViewer = rs_[D3DRENDERSTATE_LOCALVIEWER] != 0;
    p.specular = rs_[D3DRENDERSTATE_SPECULARENABLE] != 0;
    p.ambient = rs_[D3DRENDERSTATE_AMBIENT];
    p.diffuseSource = rs_[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE];
    p.specularSource = rs_[D3DRENDERSTATE_SPECULARMATERIALSOURCE];
    p.ambientSource = rs_[D3DRENDERSTATE_AMBIENTMATERIALSOURCE];
    p.emissiveSource = rs_[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE];
    p.material = material_;
    // ps_ still holds the lights of the previous draw. The enabled ones are added in order of
    // index, as the map is sorted, and none are copied with lighting off.
    p.lights.clear();
    if (p.lighting)
      for (auto& l : lights_)
        if (l.second.enabled) p.lights.push_back(l.second.light);
    p.cull = rs_[D3DRENDERSTATE_CULLMODE];
    // Only the low half is the coordinate set; Direct3D keeps generation flags in the upper half.
    // 0x00010001 gives set 1.
    for (int i = 0; i < kDrawnStages; ++i) p.texIndex[i] = (int)(tss_[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
  }

  // The common end of the four draw calls. It validates, binds the target, logs the outcome, takes
  // a snapshot of the states and passes the batch on.
  HRESULT Draw(D3DPRIMITIVETYPE type, const VertexFormat& f, const uint8_t* v, DWORD n, const WORD* idx,
               DWORD ni) {
    HRESULT hr = D3D_OK;
    // Depends on the line and triangle types being consecutive; point lists lie below the range
    // and are refused.
    if (type < D3DPT_LINELIST || type > D3DPT_TRIANGLEFAN) hr = D3DERR_INVALIDPRIMITIVETYPE;
    else if (n > kMaxVertices) hr = DDERR_INVALIDPARAMS;
    else if (!BindTarget()) hr = DDERR_SURFACELOST;
    // Comes before the early returns, so failed and empty draws appear in the log as well.
    Recorded(type, f.fvf, v, n, f.stride, idx, ni, hr);
    if (FAILED(hr)) return hr;
    if (n == 0) return D3D_OK;
    RasterState rs = BuildRasterState();
    BuildPipelineState();
    // The state goes through Keep because rs is a local variable and queued commands can outlive
    // this call.
    DrawBatch(raster_, raster_.Keep(rs), ps_, type, f, v, n, idx, ni);
    // Outside a scene no EndScene would follow to run the queue, so the draw is finished here.
    if (raster_.Threads() == 1 || !inScene_) Flush();
    return D3D_OK;
  }

  ULONG refs_ = 1;
  Direct3D* owner_;
  int kind_;
  IDirectDrawSurface7* target_;
  Rasterizer raster_;
  // Indexed directly by state number; slot 0 is unused, as the setter refuses it.
  DWORD rs_[D3DRENDERSTATE_COUNT] = {};
  DWORD tss_[kStages][D3DTSS_COUNT] = {};
  IDirectDrawSurface7* textures_[kStages] = {};
  D3DMATRIX world_, view_, projection_;
  D3DVIEWPORT7 viewport_{};
  D3DMATERIAL7 material_{};
  std::map<DWORD, LightSlot> lights_;
  bool inScene_ = false;
  PipelineState ps_;
  // Commands hold pointers to these elements, so the container must not move them; both this and
  // held_ are emptied only by Flush.
  std::deque<RasterTexture> textures_held_;
  std::vector<IDirectDrawSurface7*> held_;
  std::vector<RecordedCall>* recorder_ = nullptr;
};

// The factory for devices and vertex buffers. It keeps the DirectDraw object alive, and each
// device in turn keeps this object alive.
class Direct3D final : public IDirect3D7 {
 public:
  explicit Direct3D(IDirectDraw7* dd) : dd_(dd) { dd_->AddRef(); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirect3D7) {
      AddRef();
      *out = static_cast<IDirect3D7*>(this);
      return S_OK;
    }
    // Other interfaces are asked of the DirectDraw object, so a caller can get from one to the
    // other.
    return dd_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void* ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    static const char* const descriptions[3] = {"Quillon Transform and Lighting Device",
                                                "Quillon Hardware Device", "Quillon Software Rasterizer"};
    static const char* const names[3] = {"Quillon T&L HAL", "Quillon HAL", "Quillon RGB"};
    for (int i = 0; i < 3; ++i) {
      D3DDEVICEDESC7 d = MakeCaps(i);
      // The callback takes writable strings, so it is given fresh copies and not the literals.
      std::string desc = descriptions[i], name = names[i];
      if (cb(desc.data(), name.data(), &d, ctx) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }
  // The target is checked here because the Device constructor cannot report an error.
  HRESULT CreateDevice(REFCLSID kind, IDirectDrawSurface7* target, IDirect3DDevice7** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    int k = KindIndex(kind);
    if (k < 0 || !target) return DDERR_INVALIDPARAMS;
    PixelView v;
    if (!ddraw::SurfacePixels(target, &v)) return DDERR_SURFACELOST;
    if (!Renderable(v.kind)) return DDERR_INVALIDPIXELFORMAT;
    *out = new (std::nothrow) Device(this, k, target);
    return *out ? D3D_OK : DDERR_OUTOFMEMORY;
  }
  HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** out, DWORD) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!desc || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC)) return DDERR_INVALIDPARAMS;
    VertexFormat f;
    if (!DecodeFVF(desc->dwFVF, &f)) return D3DERR_INVALIDVERTEXFORMAT;
    if (desc->dwNumVertices == 0 || desc->dwNumVertices > kMaxVertices) return DDERR_INVALIDPARAMS;
    // Both the object and its vertex storage can fail to allocate, and the storage does so by
    // throwing. The exception is turned into an error code so that it does not cross the COM
    // interface.
    try {
      *out = new VertexBuffer(*desc, f);
    } catch (const std::bad_alloc&) {
      return DDERR_OUTOFMEMORY;
    }
    return D3D_OK;
  }
  HRESULT EnumZBufferFormats(REFCLSID kind, LPD3DENUMPIXELFORMATSCALLBACK cb, void* ctx) override {
    if (!cb || KindIndex(kind) < 0) return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT f;
    ddraw::FormatOfKind(PixelKind::Z16, &f);
    // There is one format, so the callback's answer makes no difference.
    cb(&f, ctx);
    return D3D_OK;
  }
  // Nothing to evict: textures are sampled straight from surface memory, without managed copies.
  HRESULT EvictManagedTextures() override { return D3D_OK; }

 private:
  ~Direct3D() { dd_->Release(); }
  ULONG refs_ = 1;
  IDirectDraw7* dd_;
};

// Takes its references first, then sets the states a new device must report, and finally binds the
// target.
Device::Device(Direct3D* owner, int kind, IDirectDrawSurface7* target)
    : owner_(owner), kind_(kind), target_(target) {
  g_liveDevices.push_back(this);
  owner_->AddRef();
  target_->AddRef();
  raster_.SetThreads(DefaultThreads());
  world_ = view_ = projection_ = IdentityMatrix();
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  target_->GetSurfaceDesc(&d);
  viewport_ = {0, 0, d.dwWidth, d.dwHeight, 0.0f, 1.0f};
  // Direct3D's defaults.
  rs_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
  // Depth testing starts on only if a Z buffer is attached at this moment; attaching one later
  // does not change the state.
  rs_[D3DRENDERSTATE_ZENABLE] = ddraw::AttachedZBuffer(target) ? D3DZB_TRUE : D3DZB_FALSE;
  rs_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
  rs_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  rs_[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
  rs_[D3DRENDERSTATE_LASTPIXEL] = TRUE;
  rs_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  rs_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  rs_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  rs_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  rs_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRENDERSTATE_FOGEND] = 0x3F800000u;    // 1.0
  rs_[D3DRENDERSTATE_FOGDENSITY] = 0x3F800000u;  // 1.0
  rs_[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRENDERSTATE_STENCILMASK] = rs_[D3DRENDERSTATE_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs_[D3DRENDERSTATE_STENCILFAIL] = rs_[D3DRENDERSTATE_STENCILZFAIL] = rs_[D3DRENDERSTATE_STENCILPASS] = 1;
  rs_[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs_[D3DRENDERSTATE_CLIPPING] = TRUE;
  rs_[D3DRENDERSTATE_LIGHTING] = TRUE;
  rs_[D3DRENDERSTATE_COLORVERTEX] = TRUE;
  rs_[D3DRENDERSTATE_LOCALVIEWER] = TRUE;
  rs_[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs_[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs_[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs_[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  for (int s = 0; s < kStages; ++s) {
    DWORD* t = tss_[s];
    // Stage 0 multiplies the texture with the current colour and the rest are off, so a new device
    // draws with a single texture.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage starts with the coordinate set of its own number.
    t[D3DTSS_TEXCOORDINDEX] = (DWORD)s;
    t[D3DTSS_ADDRESS] = t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    t[D3DTSS_MINFILTER] = D3DTFN_POINT;
    t[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
  }
  // A failure is not reported here; scenes, clears and draws bind again and return the error.
  BindTarget();
}

Device::~Device() {
  // Comes first, while the target and the textures that queued commands use are still referenced.
  Flush();
  g_liveDevices.erase(std::remove(g_liveDevices.begin(), g_liveDevices.end(), this), g_liveDevices.end());
  for (IDirectDrawSurface7*& t : textures_)
    if (t) t->Release();
  target_->Release();
  // Last, because this may destroy the Direct3D object and with it the reference to DirectDraw.
  owner_->Release();
}

// Something else is about to touch surface memory: the devices finish what they queued first,
// so that pictures do not depend on the number of render threads.
void FlushAllDevices() {
  // If a flush leads back here through the surface hook, the inner call returns at once and does
  // not recurse.
  static bool flushing = false;
  if (flushing) return;
  flushing = true;
  for (Device* d : g_liveDevices) d->Flush();
  flushing = false;
}

HRESULT Device::GetDirect3D(IDirect3D7** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  owner_->AddRef();
  *out = owner_;
  return D3D_OK;
}

}  // namespace

// Has the form that RegisterInterface expects. The new object starts with one reference, which
// belongs to the caller.
HRESULT CreateDirect3D(IDirectDraw7* dd, void** out) {
  if (!dd || !out) return DDERR_INVALIDPARAMS;
  *out = static_cast<IDirect3D7*>(new (std::nothrow) Direct3D(dd));
  return *out ? D3D_OK : DDERR_OUTOFMEMORY;
}

namespace {
// The DirectDraw object answers IID_IDirect3D7 once this file is linked, which naming any of the
// identifiers above does.
struct Registrar {
  // Runs during static initialisation. The second call is what connects surface access outside the
  // device to FlushAllDevices.
  Registrar() {
    ddraw::RegisterInterface(IID_IDirect3D7, CreateDirect3D);
    ddraw::SetSurfaceAccessHook(FlushAllDevices);
  }
} g_registrar;
}  // namespace

// A null pointer or a device of another class is ignored, here and in the two similar functions
// below.
void SetRenderThreads(IDirect3DDevice7* device, int threads) {
  if (auto* d = dynamic_cast<Device*>(device)) d->SetThreads(threads);
}
void SetDefaultRenderThreads(int threads) { g_defaultThreads = threads; }
// Suggests a thread count and sets nothing; a caller passes the result on to one of the setters
// above.
int MachineRenderThreads() {
  if (const char* e = getenv("QUILLON_RENDER_THREADS")) {
    char* end = nullptr;
    long n = strtol(e, &end, 10);
    // The whole text must be a number from 1 to 64. "8" is taken, while "8x", "0" and an empty
    // value fall through to the processor count.
    if (end != e && *end == 0 && n >= 1 && n <= 64) return (int)n;
  }
  // The library may report 0 when it cannot tell, which becomes 1; large machines are held to 16,
  // a lower limit than the environment variable allows.
  return (int)std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}
void FlushDevice(IDirect3DDevice7* device) {
  if (auto* d = dynamic_cast<Device*>(device)) d->Flush();
}
void SetRecorder(IDirect3DDevice7* device, std::vector<RecordedCall>* log) {
  if (auto* d = dynamic_cast<Device*>(device)) d->SetRecorder(log);
}
// Returns the static array itself, so nothing is to be freed; the count may be null.
const GUID* const* DeviceKinds(int* count) {
  if (count) *count = 3;
  return kKinds;
}

}  // namespace d3d
