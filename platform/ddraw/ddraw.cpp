// The DirectDraw object: cooperative levels, display modes emulated on the host, surface
// creation, caps and memory figures, and the layer's entry points and seams.
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "platform/ddraw/ddraw_internal.h"
#include "platform/gdi/gdi.h"
#include "platform/host/host.h"
#include "platform/win/win.h"

// Emulates a DirectDraw 7 display in software: DirectDrawCreateEx makes the object, and the host
// window stands in for the screen. Callers set a cooperative level, then a display mode, then
// create surfaces. The order matters because a primary takes its size and format from the current
// mode, and a flip chain needs the exclusive level. CreateSurface charges video memory to a budget
// and adopts the surface into a list; Forget undoes both. A mode change marks the listed surfaces
// lost. Hooks, test counters and registered interface factories are process-wide, not held per
// object.
const GUID IID_IDirectDraw7 = {0xdb978adc, 0x414a, 0x4543, {0xba, 0xa3, 0xac, 0x10, 0x44, 0x91, 0xee, 0x56}};
const GUID IID_IDirectDrawSurface7 = {0x1fcd78e9, 0x0478, 0x46ec, {0xbb, 0x63, 0x3e, 0x1a, 0x3b, 0x07, 0xf8, 0x45}};
const GUID IID_IDirectDrawClipper = {0xb01e44a6, 0xe418, 0x4479, {0x9b, 0xd3, 0x2b, 0x71, 0xf1, 0x52, 0x4b, 0xb5}};
const GUID IID_IDirectDrawPalette = {0xf8ba37ba, 0x10c7, 0x42c5, {0xab, 0xf0, 0x83, 0xd1, 0x64, 0x39, 0x6b, 0xd7}};
const GUID GUID_QuillonSoftwareDisplay = {0xdab7b618, 0xf402, 0x4402, {0xbe, 0x9d, 0xc0, 0x5c, 0x33, 0x69, 0x96, 0xa2}};

namespace ddraw {
namespace {

// This is 67,108,864 bytes. It limits only what is counted as video memory; a surface that does
// not fit can still go to system memory, unless it is a primary or asked for video memory.
constexpr DWORD kBudget = 64u << 20;  // emulated video memory
// The limit keeps the size arithmetic small. A 4096 by 4096 surface at 32 bits has a pitch of
// 16400 and takes 67,174,400 bytes, which is already more than kBudget, so it can only live in
// system memory.
constexpr int kMaxSide = 4096;
// Both counters hold how many coming requests are to be refused; each refusal takes one off, and
// at zero normal behaviour returns.
int g_failModes = 0;
int g_failWindowedPrimaries = 0;
ClientScreenRectQuery g_clientQuery = nullptr;

std::vector<std::pair<GUID, InterfaceFactory>>& Factories() {
  // The list is a function-local static so that it is built on first use. RegisterInterface may
  // then be called from another file's static initialiser, whatever the initialisation order.
  static std::vector<std::pair<GUID, InterfaceFactory>> f;
  return f;
}
// Every live object stays reachable from here, also after its DirectDraw object is gone.
std::vector<DirectDraw*>& Objects() {
  static std::vector<DirectDraw*> v;
  return v;
}

void SetMasks(DDPIXELFORMAT* f, DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
  f->dwFlags = flags;
  f->dwRGBBitCount = bits;
  f->dwRBitMask = r;
  f->dwGBitMask = g;
  f->dwBBitMask = b;
  f->dwRGBAlphaBitMask = a;
}

}  // namespace

namespace {
SurfaceAccessHook g_accessHook = nullptr;
}  // namespace

DWORD VideoMemoryBudget() { return kBudget; }
void SetSurfaceAccessHook(SurfaceAccessHook hook) { g_accessHook = hook; }
// With no hook set this does nothing, so surface code can call it unconditionally.
void BeforeSurfaceAccess() {
  if (g_accessHook) g_accessHook();
}
void TestFailModeChanges(int count) { g_failModes = count; }
void TestFailWindowedPrimaries(int count) { g_failWindowedPrimaries = count; }
void SetClientScreenRectQuery(ClientScreenRectQuery query) { g_clientQuery = query; }
// An installed query replaces the window calls completely, including its verdict on failure. A
// null window is refused before either path is tried.
bool ClientScreenRect(HWND window, RECT* out) {
  if (!window) return false;
  if (g_clientQuery) return g_clientQuery(window, out);
  RECT c;
  POINT o{0, 0};
  // A client rectangle starts at 0,0, so its right and bottom are the width and height. A 640 by
  // 480 client area whose origin maps to 100,50 gives 100,50,740,530. On failure the output is
  // left untouched.
  if (!GetClientRect(window, &c) || !ClientToScreen(window, &o)) return false;
  *out = RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
  return true;
}
// Registering an id a second time replaces its factory, so the list holds one entry per id.
// QueryInterface answers IID_IDirectDraw7 itself before it looks here, so a factory for that id is
// not reached.
void RegisterInterface(const GUID& iid, InterfaceFactory factory) {
  for (auto& f : Factories())
    if (f.first == iid) {
      f.second = factory;
      return;
    }
  Factories().push_back({iid, factory});
}
void TestLoseSurfaces(IDirectDraw7* dd) {
  // The cast yields null for a null pointer or for another implementation of the interface, and
  // the call then has no effect.
  if (auto* d = dynamic_cast<DirectDraw*>(dd)) d->LoseAll();
}

// Depths other than 8, 16 and 24 fall to the 32-bit layout, so the result is a known kind whatever
// number comes in.
PixelKind DisplayKind(int bits) {
  switch (bits) {
    case 16: return PixelKind::RGB565;
    case 24: return PixelKind::RGB888;
    case 8: return PixelKind::Pal8;
    default: return PixelKind::XRGB8888;
  }
}

bool RectInside(const RECT& r, int w, int h) {
  // Right and bottom are exclusive: on a 640 by 480 surface a right edge of 640 passes and 641
  // fails. Empty and inverted rectangles are refused too, so callers can count on at least one
  // pixel.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w &&
         r.bottom <= h;
}

// The inverse of FormatOfKind: each kind written there is read back here as the same kind. The
// special flags are tested before DDPF_RGB because depth and bump formats keep their bit counts
// and masks in fields of their own. Anything not matched exactly is Unknown, which CreateSurface
// refuses.
PixelKind KindOfFormat(const DDPIXELFORMAT& f) {
  const DWORD fl = f.dwFlags;
  if (fl & DDPF_ZBUFFER) return f.dwZBufferBitDepth == 16 ? PixelKind::Z16 : PixelKind::Unknown;
  if (fl & DDPF_BUMPDUDV) {
    if (f.dwBumpBitCount != 16) return PixelKind::Unknown;
    return (fl & DDPF_BUMPLUMINANCE) ? PixelKind::L6V5U5 : PixelKind::DuDv88;
  }
  if (fl & DDPF_PALETTEINDEXED8) return PixelKind::Pal8;
  if (!(fl & DDPF_RGB)) return PixelKind::Unknown;
  const bool alpha = (fl & DDPF_ALPHAPIXELS) != 0;
  const DWORD r = f.dwRBitMask, g = f.dwGBitMask, b = f.dwBBitMask, a = f.dwRGBAlphaBitMask;
  switch (f.dwRGBBitCount) {
    // Eight bits count as palettised even when only DDPF_RGB is set; the masks are not looked at.
    case 8: return PixelKind::Pal8;
    case 16:
      if (r == 0xF800 && g == 0x07E0 && b == 0x001F && !alpha) return PixelKind::RGB565;
      // The alpha flag splits this layout three ways: without it the kind is XRGB1555, with it and
      // mask 0x8000 it is ARGB1555, and with it and another mask it is Unknown.
      if (r == 0x7C00 && g == 0x03E0 && b == 0x001F)
        return alpha && a == 0x8000 ? PixelKind::ARGB1555 : alpha ? PixelKind::Unknown
                                                                  : PixelKind::XRGB1555;
      if (r == 0x0F00 && g == 0x00F0 && b == 0x000F && alpha && a == 0xF000)
        return PixelKind::ARGB4444;
      return PixelKind::Unknown;
    case 24:
      return r == 0xFF0000 && g == 0xFF00 && b == 0xFF && !alpha ? PixelKind::RGB888
                                                                  : PixelKind::Unknown;
    case 32:
      // The colour masks must match before alpha is considered, so a layout with red and blue
      // swapped is refused rather than read with its channels exchanged.
      if (r != 0xFF0000 || g != 0xFF00 || b != 0xFF) return PixelKind::Unknown;
      if (!alpha) return PixelKind::XRGB8888;
      return a == 0xFF000000u ? PixelKind::ARGB8888 : PixelKind::Unknown;
    default: return PixelKind::Unknown;
  }
}

// The flags name exactly the fields filled here. The result suits CreateSurface for an off-screen,
// texture or depth surface but not for a primary, which refuses a given width, height or format.
DDSURFACEDESC2 DescribeSurface(int width, int height, PixelKind kind, DWORD caps) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = (DWORD)width;
  d.dwHeight = (DWORD)height;
  d.ddsCaps.dwCaps = caps;
  FormatOfKind(kind, &d.ddpfPixelFormat);
  return d;
}

void FormatOfKind(PixelKind kind, DDPIXELFORMAT* f) {
  *f = DDPIXELFORMAT{};
  // The structure is cleared first, so fields a kind does not use read as zero. For Unknown only
  // the size is set, and with no format flags KindOfFormat reads it as Unknown again.
  f->dwSize = sizeof(DDPIXELFORMAT);
  switch (kind) {
    case PixelKind::Pal8: SetMasks(f, DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0); break;
    case PixelKind::RGB565: SetMasks(f, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0); break;
    case PixelKind::XRGB1555: SetMasks(f, DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0); break;
    case PixelKind::ARGB1555:
      SetMasks(f, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
      break;
    case PixelKind::ARGB4444:
      SetMasks(f, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
      break;
    case PixelKind::XRGB8888: SetMasks(f, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0); break;
    case PixelKind::ARGB8888:
      SetMasks(f, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
      break;
    case PixelKind::RGB888: SetMasks(f, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0); break;
    case PixelKind::Z16:
      f->dwFlags = DDPF_ZBUFFER;
      f->dwZBufferBitDepth = 16;
      f->dwZBitMask = 0xFFFF;
      break;
    case PixelKind::DuDv88:
      f->dwFlags = DDPF_BUMPDUDV;
      f->dwBumpBitCount = 16;
      f->dwBumpDuBitMask = 0x00FF;
      f->dwBumpDvBitMask = 0xFF00;
      break;
    case PixelKind::L6V5U5:
      f->dwFlags = DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE;
      f->dwBumpBitCount = 16;
      f->dwBumpDuBitMask = 0x001F;
      f->dwBumpDvBitMask = 0x03E0;
      f->dwBumpLuminanceBitMask = 0xFC00;
      break;
    case PixelKind::Unknown: break;
  }
}

bool SurfacePixels(IDirectDrawSurface7* surface, PixelView* out) {
  auto* s = dynamic_cast<Surface*>(surface);
  // A lost surface or one from another implementation gives no view. The output is not written
  // then, so the result must be checked before the view is used.
  if (!s || !s->Usable()) return false;
  *out = s->View();
  return true;
}

IDirectDrawSurface7* AttachedZBuffer(IDirectDrawSurface7* surface) {
  auto* s = dynamic_cast<Surface*>(surface);
  return s ? s->ZBuffer() : nullptr;
}

// ---- the object ----

DirectDraw::DirectDraw(bool emulation) : emulation_(emulation) {
  host::Current()->DesktopMode(&desktopW_, &desktopH_, &desktopBits_);
  // Only 16, 24 and 32 are kept as desktop depths; a host that reports 15 or 30, for example, is
  // treated as 32. The modes compared and listed later use this adjusted value.
  if (desktopBits_ != 16 && desktopBits_ != 24) desktopBits_ = 32;
  modeW_ = desktopW_;
  modeH_ = desktopH_;
  modeBits_ = desktopBits_;
  Objects().push_back(this);
}

DirectDraw::~DirectDraw() {
  // The host is told to leave full screen only if the mode still differs from the desktop's.
  if (modeW_ != desktopW_ || modeH_ != desktopH_ || modeBits_ != desktopBits_)
    host::Current()->SetFullScreen(false);
  // Surfaces can outlive this object because callers hold their own references. They are therefore
  // orphaned, not deleted, before the list that names them is emptied.
  for (Surface* s : surfaces_) s->Orphan();
  surfaces_.clear();
  for (size_t i = 0; i < Objects().size(); ++i)
    if (Objects()[i] == this) {
      Objects().erase(Objects().begin() + (ptrdiff_t)i);
      break;
    }
}

ULONG DirectDraw::Release() {
  // The count is copied to a local because refs_ is gone once the object has deleted itself.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT DirectDraw::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IDirectDraw7) {
    AddRef();
    *out = static_cast<IDirectDraw7*>(this);
    return S_OK;
  }
  // Other interfaces come from the registered factories, so the layers that supply them need not
  // be known here. The factory receives this object and is responsible for filling the output,
  // which has already been set to null.
  for (auto& f : Factories())
    if (f.first == iid) return f.second(this, out);
  return E_NOINTERFACE;
}

void DirectDraw::Forget(Surface* s) {
  for (size_t i = 0; i < surfaces_.size(); ++i)
    if (surfaces_[i] == s) {
      surfaces_.erase(surfaces_.begin() + (ptrdiff_t)i);
      break;
    }
  // Only surfaces flagged as video memory give bytes back. Duplicates are created with that flag
  // false, so releasing one does not return memory that it never reserved.
  if (s->VideoMemory()) Unreserve(s->Bytes());
  PrimaryGone(s);
}

void DirectDraw::LoseAll() {
  for (Surface* s : surfaces_) s->Lose();
}

bool DirectDraw::Reserve(size_t bytes) {
  // Comparing with what is left, instead of adding first, cannot overflow for a huge request. It
  // relies on videoUsed_ staying at or below kBudget, which this check keeps true.
  if (bytes > kBudget - videoUsed_) return false;
  videoUsed_ += bytes;
  return true;
}
// The subtraction stops at zero; an unsigned wrap here would make the used figure enormous and
// break the comparison in Reserve.
void DirectDraw::Unreserve(size_t bytes) { videoUsed_ -= bytes < videoUsed_ ? bytes : videoUsed_; }

HRESULT DirectDraw::CreateClipper(DWORD, IDirectDrawClipper** out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  *out = new (std::nothrow) Clipper();
  return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                  IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // The 8-bit flag wins when both are given. The caller's array must hold the full count, 256 or
  // 16 entries, since that many are passed on at once.
  int count = (flags & DDPCAPS_8BIT) ? 256 : (flags & DDPCAPS_4BIT) ? 16 : 0;
  if (!count || !entries) return DDERR_INVALIDPARAMS;
  auto* p = new (std::nothrow) Palette(flags, count);
  if (!p) return DDERR_OUTOFMEMORY;
  p->SetEntries(0, 0, (DWORD)count, entries);
  *out = p;
  return DD_OK;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out,
                                  IUnknown* outer) {
  if (!out || !desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  // The capabilities are edited on a copy, so the caller's description stays as it was.
  DDSCAPS2 caps = desc->ddsCaps;
  const bool wantPrimary = (caps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0;
  const bool chain = (caps.dwCaps & DDSCAPS_FLIP) != 0;
  // The test refusal comes before the cooperative-level check and applies to windowed primaries
  // only; a flip chain does not use up the count.
  if (wantPrimary && !chain && g_failWindowedPrimaries > 0) {
    --g_failWindowedPrimaries;
    return DDERR_OUTOFVIDEOMEMORY;
  }
  int w, h;
  PixelKind kind;
  DDPIXELFORMAT format;
  if (wantPrimary) {
    if (!level_) return DDERR_NOCOOPERATIVELEVELSET;
    // A primary is described by the display mode alone, so a caller that states its own size or
    // format is refused, not ignored.
    if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (chain) {
      if (!(level_ & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
      // Exactly one back buffer is supported, and the chain must be declared complex with the
      // count flagged as valid. The later code relies on this when it reserves and builds two
      // surfaces.
      if (!(caps.dwCaps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) ||
          desc->dwBackBufferCount != 1)
        return DDERR_INVALIDPARAMS;
    }
    w = modeW_;
    h = modeH_;
    kind = DisplayKind(modeBits_);
  } else {
    if (chain) return DDERR_INVALIDCAPS;
    if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc->dwWidth < 1 || desc->dwHeight < 1) return DDERR_INVALIDPARAMS;
    if (desc->dwWidth > (DWORD)kMaxSide || desc->dwHeight > (DWORD)kMaxSide) return DDERR_TOOBIGSIZE;
    w = (int)desc->dwWidth;
    h = (int)desc->dwHeight;
    // Without a format, a depth surface becomes Z16 and anything else takes the format of the
    // current mode. At 16 bits a plain surface is RGB565.
    if (desc->dwFlags & DDSD_PIXELFORMAT)
      kind = KindOfFormat(desc->ddpfPixelFormat);
    else
      kind = (caps.dwCaps & DDSCAPS_ZBUFFER) ? PixelKind::Z16 : DisplayKind(modeBits_);
    if (kind == PixelKind::Unknown) return DDERR_INVALIDPIXELFORMAT;
    // The depth capability and the depth format must go together; either one without the other is
    // refused.
    if (((caps.dwCaps & DDSCAPS_ZBUFFER) != 0) != (kind == PixelKind::Z16)) return DDERR_INVALIDPIXELFORMAT;
  }
  FormatOfKind(kind, &format);
  const int bpp = PixelKind_Bytes(kind);
  // Rows start 16-byte aligned, and the pitch never equals the row's bytes, so code that
  // assumes width * bytes is caught at once.
  const int pitch = ((w * bpp + 15) & ~15) + 16;
  // A row of 640 pixels at 16 bits is 1280 bytes, already aligned, so the pitch becomes 1296. With
  // 480 rows that makes 622,080 bytes, and a flip chain reserves 1,244,160.
  const size_t bytes = (size_t)pitch * (size_t)h;
  const int surfaces = chain ? 2 : 1;

  // Memory: system memory when asked (or managed textures), else video memory while the budget
  // lasts; an explicit video-memory request fails when it does not fit.
  const bool managed = (caps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)) != 0;
  bool video;
  // Asking for video memory as well contradicts either of these, so the pair is refused. System
  // memory does not touch the budget.
  if ((caps.dwCaps & DDSCAPS_SYSTEMMEMORY) || managed) {
    if (caps.dwCaps & DDSCAPS_VIDEOMEMORY) return DDERR_INVALIDCAPS;
    video = false;
  } else if (Reserve(bytes * surfaces)) {
    video = true;
  } else if (caps.dwCaps & DDSCAPS_VIDEOMEMORY || wantPrimary) {
    return DDERR_OUTOFVIDEOMEMORY;
  } else {
    video = false;
  }
  // The memory flags of the request are dropped and replaced by where the surface really went. A
  // caller that left the choice open can read the outcome from the capabilities.
  caps.dwCaps &= ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                   DDSCAPS_NONLOCALVIDMEM);
  caps.dwCaps |= video ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : DDSCAPS_SYSTEMMEMORY;
  if (wantPrimary) caps.dwCaps |= DDSCAPS_VISIBLE | (chain ? DDSCAPS_FRONTBUFFER : 0);

  std::shared_ptr<Block> block;
  std::shared_ptr<Block> backBlock;
  try {
    block = std::make_shared<Block>(bytes);
    if (chain) backBlock = std::make_shared<Block>(bytes);
  } catch (const std::bad_alloc&) {
    // The reservation covered the whole chain, so the same total is returned even if only the
    // second block failed. No Surface exists yet, so Forget would not do it.
    if (video) Unreserve(bytes * surfaces);
    return DDERR_OUTOFMEMORY;
  }
  auto* s = new Surface(this, w, h, kind, format, caps, video, block, pitch);
  s->primary_ = wantPrimary;
  if (desc->dwFlags & DDSD_CKSRCBLT) s->SetColorKey(DDCKEY_SRCBLT, &desc->ddckCKSrcBlt);
  if (desc->dwFlags & DDSD_CKDESTBLT) s->SetColorKey(DDCKEY_DESTBLT, &desc->ddckCKDestBlt);
  Adopt(s);
  if (wantPrimary) primary_ = s;
  if (chain) {
    DDSCAPS2 bcaps = caps;
    // The back buffer starts from the front's capabilities, so the flags that belong only to the
    // visible surface are removed. It keeps the same memory flags, size and pitch.
    bcaps.dwCaps &= ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE);
    bcaps.dwCaps |= DDSCAPS_BACKBUFFER;
    auto* back = new Surface(this, w, h, kind, format, bcaps, video, backBlock, pitch);
    // This mark tells DuplicateSurface to refuse the buffer and RestoreAllSurfaces to pass over
    // it, since it was made as part of its front surface and not by a request of its own.
    back->implicit_ = true;
    back->front_ = s;
    Adopt(back);
    s->AttachBackBuffer(back);
  }
  *out = s;
  return DD_OK;
}

HRESULT DirectDraw::DuplicateSurface(IDirectDrawSurface7* src, IDirectDrawSurface7** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  auto* s = dynamic_cast<Surface*>(src);
  if (!s) return DDERR_INVALIDOBJECT;
  // Display surfaces, their back buffers and depth buffers cannot share memory this way. These are
  // refused before the lost check, so they report this error even when lost.
  if (s->primary_ || s->implicit_ || (s->Caps().dwCaps & DDSCAPS_ZBUFFER)) return DDERR_CANTDUPLICATE;
  if (!s->Usable()) return DDERR_SURFACELOST;
  // A duplicate shares the memory; it does not count against the budget a second time.
  auto* d = new Surface(this, s->Width(), s->Height(), s->Kind(), s->Format(), s->Caps(), false,
                        s->SharedBlock(), s->Pitch());
  Adopt(d);
  DDCOLORKEY k;
  // Only the source colour key is carried over, and only if the original has one; a destination
  // key must be set again on the duplicate.
  if (s->GetColorKey(DDCKEY_SRCBLT, &k) == DD_OK) d->SetColorKey(DDCKEY_SRCBLT, &k);
  *out = d;
  return DD_OK;
}

void DirectDraw::FillModeDesc(DDSURFACEDESC2* d, int w, int h, int bits) const {
  DDSURFACEDESC2 z{};
  *d = z;
  d->dwSize = sizeof(DDSURFACEDESC2);
  d->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  d->dwWidth = (DWORD)w;
  d->dwHeight = (DWORD)h;
  // This is the bare row size of the mode, 1280 for 640 pixels at 16 bits. Surfaces have a padded
  // pitch, 1296 in that case, so this figure must not be used to step through surface memory.
  d->lPitch = w * (bits / 8);
  d->dwRefreshRate = 60;
  FormatOfKind(DisplayKind(bits), &d->ddpfPixelFormat);
}

HRESULT DirectDraw::EnumDisplayModes(DWORD, DDSURFACEDESC2* filter, void* context,
                                     LPDDENUMMODESCALLBACK2 callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  struct Mode { int w, h, bits; };
  std::vector<Mode> modes = {{640, 480, 16}, {640, 480, 32}};
  // The desktop mode is added only if it is not one of the two fixed entries, so no mode is listed
  // twice. A 640 by 480 desktop at 24 bits still counts as a separate mode.
  if (!(desktopW_ == 640 && desktopH_ == 480 && (desktopBits_ == 16 || desktopBits_ == 32)))
    modes.push_back({desktopW_, desktopH_, desktopBits_});
  for (const Mode& m : modes) {
    // Width and height are the only filter fields honoured, each only when its flag is set. A
    // filter on pixel format does not narrow the list.
    if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != (DWORD)m.w) continue;
    if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != (DWORD)m.h) continue;
    DDSURFACEDESC2 d;
    FillModeDesc(&d, m.w, m.h, m.bits);
    if (callback(&d, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

HRESULT DirectDraw::GetCaps(DDCAPS* driver, DDCAPS* emulation) {
  if (!driver && !emulation) return DDERR_INVALIDPARAMS;
  // Both structures are checked before either is written, so a wrong size in the second leaves the
  // first unchanged.
  for (DDCAPS* c : {driver, emulation}) {
    if (c && c->dwSize != sizeof(DDCAPS)) return DDERR_INVALIDPARAMS;
  }
  for (DDCAPS* c : {driver, emulation}) {
    if (!c) continue;
    std::memset(c, 0, sizeof *c);
    // Clearing the structure also wiped the size the caller had set, so it is written back.
    c->dwSize = sizeof(DDCAPS);
    // One software display: both layers are the same code and offer the same.
    c->dwCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTDEPTHFILL | DDCAPS_BLTSTRETCH |
                DDCAPS_COLORKEY | DDCAPS_CANCLIP | DDCAPS_CANCLIPSTRETCHED | DDCAPS_PALETTE |
                DDCAPS_ZBLTS | DDCAPS_3D;
    c->dwCaps2 = DDCAPS2_NOPAGELOCKREQUIRED | DDCAPS2_CANRENDERWINDOWED | DDCAPS2_WIDESURFACES;
    c->dwCKeyCaps = DDCKEYCAPS_SRCBLT | DDCKEYCAPS_DESTBLT;
    c->dwFXCaps = DDFXCAPS_BLTMIRRORLEFTRIGHT | DDFXCAPS_BLTMIRRORUPDOWN | DDFXCAPS_BLTSTRETCHX |
                  DDFXCAPS_BLTSTRETCHY;
    c->dwPalCaps = DDPCAPS_8BIT;
    c->dwZBufferBitDepths = 0x400;  // 16-bit depth
    c->dwVidMemTotal = kBudget;
    c->dwVidMemFree = (DWORD)(kBudget - videoUsed_);
    c->ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                        DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY |
                        DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY |
                        DDSCAPS_ZBUFFER | DDSCAPS_LOCALVIDMEM;
  }
  return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* out) {
  // The caller must set the size beforehand; the rest of the structure is overwritten.
  if (!out || out->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  FillModeDesc(out, modeW_, modeH_, modeBits_);
  return DD_OK;
}

HRESULT DirectDraw::GetGDISurface(IDirectDrawSurface7** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = primary_;
  if (!primary_) return DDERR_NOTFOUND;
  // The caller receives its own reference and must release it.
  primary_->AddRef();
  return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(DWORD* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = 60;
  return DD_OK;
}
HRESULT DirectDraw::GetVerticalBlankStatus(BOOL* out) {
  // The display reports that it is in the blank at every call, so a loop that waits for the blank
  // to begin ends at its first look.
  if (!out) return DDERR_INVALIDPARAMS;
  *out = TRUE;
  return DD_OK;
}
// Returns at once without waiting, so it cannot be used to pace frames.
HRESULT DirectDraw::WaitForVerticalBlank(DWORD, HANDLE) { return DD_OK; }

HRESULT DirectDraw::ChangeMode(int w, int h, int bits) {
  // Asking for the current mode changes nothing, and in particular surfaces keep their contents.
  if (w == modeW_ && h == modeH_ && bits == modeBits_) return DD_OK;
  // Every surface in video memory loses its contents with the mode, as on a real display.
  LoseAll();
  // A primary created after this takes its size and format from these fields.
  modeW_ = w;
  modeH_ = h;
  modeBits_ = bits;
  const bool full = FullScreenMode();
  host::Current()->SetFullScreen(full);
  // The screen's device context has the depth of the mode, as on a real display.
  Gdi_SetScreenBits(full ? bits : 0);
  // The exclusive window covers the screen of the new mode, as the program expects.
  if (full && window_ && !(level_ & DDSCL_NOWINDOWCHANGES))
    SetWindowPos(window_, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() { return ChangeMode(desktopW_, desktopH_, desktopBits_); }

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  const bool full = (flags & DDSCL_FULLSCREEN) != 0;
  const bool normal = (flags & DDSCL_NORMAL) != 0;
  // Exclusive and full-screen must come together, and exactly one of exclusive and normal must be
  // set. Exclusive with full-screen passes, normal alone passes, and full-screen alone or no flag
  // at all is refused. A stored level is therefore not zero, which CreateSurface uses to tell that
  // one was set.
  if (exclusive != full || exclusive == normal) return DDERR_INVALIDPARAMS;
  if (exclusive && !window) return DDERR_INVALIDPARAMS;
  // The window and level are only recorded; the display mode stays as it is until SetDisplayMode
  // or RestoreDisplayMode is called.
  window_ = window;
  level_ = flags;
  return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD, DWORD) {
  const bool desktop =
      (int)width == desktopW_ && (int)height == desktopH_ && (int)bits == desktopBits_;
  // Going back to the desktop mode is allowed without the exclusive level and is handled before
  // the test counter, so a simulated failure cannot block the way back.
  if (desktop) return ChangeMode(desktopW_, desktopH_, desktopBits_);
  if (!(level_ & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
  if (g_failModes > 0) {
    --g_failModes;
    return DDERR_UNSUPPORTEDMODE;
  }
  if (width != 640 || height != 480 || (bits != 16 && bits != 32)) return DDERR_INVALIDMODE;
  return ChangeMode((int)width, (int)height, (int)bits);
}

HRESULT DirectDraw::GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) {
  if (!caps) return DDERR_INVALIDPARAMS;
  if (caps->dwCaps & DDSCAPS_SYSTEMMEMORY) return DDERR_INVALIDCAPS;
  DWORD t = kBudget, f = (DWORD)(kBudget - videoUsed_);
  // The total must be zeroed along with the free figure, or the caller would see a full but
  // existing bus memory.
  if (caps->dwCaps & DDSCAPS_NONLOCALVIDMEM) t = f = 0;  // no memory across a bus here
  if (total) *total = t;
  if (free) *free = f;
  return DD_OK;
}

HRESULT DirectDraw::GetSurfaceFromDC(HDC, IDirectDrawSurface7** out) {
  if (out) *out = nullptr;
  return DDERR_NOTFOUND;
}

HRESULT DirectDraw::RestoreAllSurfaces() {
  // The loop runs over a copy of the list, so a change to surfaces_ during a restore cannot
  // invalidate the iteration. Results of single restores are not passed on.
  for (Surface* s : std::vector<Surface*>(surfaces_))
    if (s->IsLost() == DDERR_SURFACELOST && !s->implicit_) s->Restore();
  return DD_OK;
}

HRESULT DirectDraw::TestCooperativeLevel() { return DD_OK; }

HRESULT DirectDraw::GetDeviceIdentifier(DDDEVICEIDENTIFIER2* out, DWORD) {
  if (!out) return DDERR_INVALIDPARAMS;
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->szDriver, sizeof out->szDriver, "quillon-display");
  std::snprintf(out->szDescription, sizeof out->szDescription, "%s",
                emulation_ ? "Quillon software display (emulation)" : "Quillon software display");
  // 1.51.0.0: the engine's own version; no vendor, no hardware, no certification.
  out->liDriverVersion.QuadPart = ((LONGLONG)1 << 48) | ((LONGLONG)51 << 32);
  out->guidDeviceIdentifier = GUID_QuillonSoftwareDisplay;
  return DD_OK;
}

}  // namespace ddraw

using ddraw::DirectDraw;

HRESULT DirectDrawCreateEx(GUID* guid, void** out, REFIID iid, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (iid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
  // The two DDCREATE values are small integers cast to pointers, not addresses of a GUID. They
  // must be compared as pointers and ruled out before the check below reads through the pointer.
  // Null selects the default display.
  bool emulation = guid == DDCREATE_EMULATIONONLY;
  if (guid && guid != DDCREATE_EMULATIONONLY && guid != DDCREATE_HARDWAREONLY &&
      *guid != GUID_QuillonSoftwareDisplay)
    return DDERR_INVALIDDIRECTDRAWGUID;
  *out = static_cast<IDirectDraw7*>(new DirectDraw(emulation));
  return DD_OK;
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // The strings are writable local arrays because the callback takes non-const pointers. They last
  // only for the call, so a callback that wants to keep them must copy them.
  char desc[] = "Quillon software display";
  char name[] = "display";
  callback(nullptr, desc, name, context, nullptr);
  return DD_OK;
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  char desc[] = "Quillon software display";
  char name[] = "display";
  // The null id means the default display, which DirectDrawCreateEx accepts as it is. With one
  // display to report, the callback's wish to stop or go on makes no difference.
  callback(nullptr, desc, name, context);
  return DD_OK;
}
