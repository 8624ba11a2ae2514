// Surfaces: memory with a real pitch, Lock, Blt and BltFast (clipping through the clipper,
// nearest-sample stretching, mirrors, colour keys, raw fills), flip chains, attachments, the
// lost-surface model and presentation of the primary's client rectangle to the host.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ddraw/ddraw_internal.h"
#include "platform/gdi/gdi.h"
#include "platform/host/host.h"
#include "platform/win/win.h"

namespace ddraw {
namespace {

// Surfaces whose DirectDraw object is gone stay reachable until their last release.
std::vector<Surface*>& Orphans() {
  // The list owns nothing. Orphan enters a surface and the surface's last Release takes it out, so
  // no dead pointer stays behind.
  static std::vector<Surface*> v;
  return v;
}

// Constant sizes, so that the accesses compile to plain loads and stores.
inline uint32_t GetPixel(const uint8_t* p, int bpp) {
  // memcpy is used for 2 and 4 bytes because a row pointer need not be aligned for the wider type.
  // Three-byte pixels are put together lowest byte first.
  switch (bpp) {
    case 1: return p[0];
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 3: return (uint32_t)(p[0] | p[1] << 8 | p[2] << 16);
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}
inline void PutPixel(uint8_t* p, int bpp, uint32_t v) {
  // Values wider than the pixel lose their upper bits: 0x12345 written at 2 bytes becomes 0x2345.
  switch (bpp) {
    case 1: p[0] = (uint8_t)v; break;
    case 2: {
      const uint16_t w = (uint16_t)v;
      std::memcpy(p, &w, 2);
      break;
    }
    case 3:
      p[0] = (uint8_t)v;
      p[1] = (uint8_t)(v >> 8);
      p[2] = (uint8_t)(v >> 16);
      break;
    default: std::memcpy(p, &v, 4); break;
  }
}

// Both ends belong to the key, so equal low and high values match exactly one colour. The caller
// masks v first.
inline bool InKey(uint32_t v, const DDCOLORKEY& k) {
  return v >= k.dwColorSpaceLowValue && v <= k.dwColorSpaceHighValue;
}

// Rectangles are half open, so ones that merely touch do not meet: columns 0..10 and 10..20 give
// left = right = 10 and false. *out is written in either case and is meaningful only on true.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  return out->left < out->right && out->top < out->bottom;
}

// A presented XRGB8888 pixel in another display format.
uint32_t FromXrgb(uint32_t c, PixelKind kind) {
  // Channels are narrowed by dropping low bits. For RGB565, 0xFF8040 gives red 31, green 32 and
  // blue 8, packed as 0xFC08. The formats with alpha get it fully set, since the presented picture
  // has none to offer.
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (kind) {
    case PixelKind::RGB565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelKind::XRGB1555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelKind::ARGB1555: return 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelKind::ARGB8888: return c | 0xFF000000u;
    default: return c & 0xFFFFFF;
  }
}

std::atomic<bool> g_vectorLoops{true};

// A colour-keyed row: pixels whose colour bits equal the key are left out.
#if defined(__clang__)
#define QN_SCALAR_FN
#elif defined(__GNUC__)
// Keeps GCC from vectorising the plain loop by itself; otherwise switching the vector loops off
// would not give a scalar loop to compare with.
#define QN_SCALAR_FN __attribute__((optimize("no-tree-vectorize")))
#else
#define QN_SCALAR_FN
#endif
// The key is compared with the masked pixel but the whole pixel is stored, so bits outside the
// mask, such as alpha, are copied along.
QN_SCALAR_FN void KeyedRowPlain(uint8_t* d, const uint8_t* s, int w, int bpp, uint32_t key, uint32_t mask) {
  for (int x = 0; x < w; ++x) {
    const uint32_t p = GetPixel(s + (size_t)x * bpp, bpp);
    if ((p & mask) != key) PutPixel(d + (size_t)x * bpp, bpp, p);
  }
}

// Gives the same picture as KeyedRowPlain but handles 16 bytes at a time where SSE2 is there. The
// vector part knows 2 and 4 bytes per pixel only, which Blt ensures before it calls. Source and
// destination must not overlap.
void KeyedRow(uint8_t* d, const uint8_t* s, int w, int bpp, uint32_t key, uint32_t mask) {
  int x = 0;
#if defined(__SSE2__)
  // Relaxed order is enough: the flag only picks a loop and guards no other data.
  if (g_vectorLoops.load(std::memory_order_relaxed)) {
    const __m128i k = bpp == 2 ? _mm_set1_epi16((short)key) : _mm_set1_epi32((int)key);
    const __m128i m = bpp == 2 ? _mm_set1_epi16((short)mask) : _mm_set1_epi32((int)mask);
    const int step = 16 / bpp;
    // Whole vectors only, so nothing past the row is read or written. With w = 19 at 2 bytes the
    // step is 8: two rounds do 16 pixels and the plain loop does the last 3.
    for (; x + step <= w; x += step) {
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (size_t)x * bpp));
      __m128i* dp = reinterpret_cast<__m128i*>(d + (size_t)x * bpp);
      const __m128i sm = _mm_and_si128(sv, m);
      const __m128i eq = bpp == 2 ? _mm_cmpeq_epi16(sm, k) : _mm_cmpeq_epi32(sm, k);
      // One bit per byte: 0xFFFF means every pixel matched the key, 0 means none did. Both cases
      // avoid reading the destination.
      const int bits = _mm_movemask_epi8(eq);
      if (bits == 0xFFFF) continue;  // all transparent
      if (bits == 0) {
        _mm_storeu_si128(dp, sv);
        continue;
      }
      const __m128i dv = _mm_loadu_si128(dp);
      // Mixed group: eq is all ones in transparent pixels, so those keep the destination and the
      // others take the source.
      _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(eq, dv), _mm_andnot_si128(eq, sv)));
    }
  }
#endif
  // The remainder, or the full row when the vector loop did not run.
  if (x < w) KeyedRowPlain(d + (size_t)x * bpp, s + (size_t)x * bpp, w - x, bpp, key, mask);
}

}  // namespace

void SetVectorLoops(bool on) { g_vectorLoops.store(on); }

Block::Block(size_t n) : bytes(n) {
  // At least one byte is requested, so bits is a real address even for size 0. The 16-byte
  // alignment must be repeated in the destructor's delete.
  bits = static_cast<uint8_t*>(::operator new[](n ? n : 1, std::align_val_t(16)));
  // New surfaces start as all zero bytes rather than stale memory.
  std::memset(bits, 0, n);
}
Block::~Block() { ::operator delete[](bits, std::align_val_t(16)); }

Surface::Surface(DirectDraw* dd, int width, int height, PixelKind kind,
                 const DDPIXELFORMAT& format, DDSCAPS2 caps, bool videoMemory,
                 std::shared_ptr<Block> block, int pitch)
    : dd_(dd), width_(width), height_(height), kind_(kind), format_(format), caps_(caps),
      videoMemory_(videoMemory), block_(std::move(block)), pitch_(pitch) {}

Surface::~Surface() = default;

void Surface::Orphan() {
  // The memory stays until the last release: a holder may still have a DC or a view over it.
  dd_ = nullptr;
  // Only the list entry is added; the reference count stays as it is, so the holders still decide
  // when the surface dies.
  Orphans().push_back(this);
}

// The last release lets go of attachments, clipper and palette, then has the surface struck from
// whichever list holds it, and deletes it.
ULONG Surface::Release() {
  ULONG n = --refs_;
  if (n) return n;
  // Keep this alive while the attachments go: a back buffer points back at its front.
  std::vector<Surface*> att;
  // Emptying attached_ first means that nothing reached from these releases finds half-released
  // attachments here.
  att.swap(attached_);
  for (Surface* a : att) {
    // Someone may still hold the back buffer; without this it would keep a pointer to the deleted
    // front.
    if (a->front_ == this) a->front_ = nullptr;
    a->Release();
  }
  if (clipper_) clipper_->Release();
  if (palette_) palette_->Release();
  if (dd_) {
    // Must come before delete, as the DirectDraw object holds this surface by raw pointer.
    dd_->Forget(this);
  } else {
    auto& o = Orphans();
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
  }
  delete this;
  return 0;
}

HRESULT Surface::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IDirectDrawSurface7) {
    AddRef();
    *out = static_cast<IDirectDrawSurface7*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Describes the memory without locking or counting it. A surface without a Block yields the
// default view. The bits go stale when Flip swaps the Blocks.
PixelView Surface::View() const {
  PixelView v;
  if (!block_) return v;
  v.bits = block_->bits;
  v.width = width_;
  v.height = height_;
  v.pitch = pitch_;
  v.kind = kind_;
  return v;
}

// Adds no reference: the list takes over the one the caller holds, and Release gives it back
// later. AddAttachedSurface differs, since there the caller keeps its own.
void Surface::AttachBackBuffer(Surface* back) { attached_.push_back(back); }

Surface* Surface::ZBuffer() const {
  for (Surface* a : attached_)
    if (a->kind_ == PixelKind::Z16) return a;
  return nullptr;
}

// DD_OK only if no pointer from Lock and no DC is out. Blits and flips refuse otherwise, because
// the holder could be working on memory that changes or moves.
HRESULT Surface::Busy() const { return (locks_ > 0 || dc_) ? DDERR_SURFACEBUSY : DD_OK; }

// The bits that take part in colour key tests. For RGB formats alpha and unused bits are left out:
// with 1555 masks the result is 0x7FFF, so pixel 0xFC1F matches key 0x7C1F. Other formats compare
// in full.
DWORD Surface::KeyMask() const {
  if (format_.dwFlags & DDPF_RGB && !(format_.dwFlags & DDPF_PALETTEINDEXED8))
    return format_.dwRBitMask | format_.dwGBitMask | format_.dwBBitMask;
  return 0xFFFFFFFFu;
}

// The host shows what was blitted to the client area; reads of that area give the last frame
// the host presented, which is what the screen shows.
void Surface::SyncFromPresented() {
  // An empty rectangle means nothing was shown since creation or Restore, so the surface's own
  // pixels stand.
  if (!primary_ || presented_.right <= presented_.left) return;
  PixelView lp = host::Current()->LastPresented();
  if (!lp.Valid() || lp.kind != PixelKind::XRGB8888) return;
  const int bpp = PixelKind_Bytes(kind_);
  // The presented picture may differ in size from the rectangle; the smaller one wins, which keeps
  // reads inside lp and writes inside the surface.
  const int w = std::min<int>(presented_.right - presented_.left, lp.width);
  const int h = std::min<int>(presented_.bottom - presented_.top, lp.height);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = lp.Row(y);
    // presented_ was cut to the surface in PresentRect, so this offset needs no further check.
    uint8_t* d = block_->bits + (size_t)(presented_.top + y) * pitch_ + (size_t)presented_.left * bpp;
    for (int x = 0; x < w; ++x) PutPixel(d + x * bpp, bpp, FromXrgb(GetPixel(s + x * 4, 4), kind_));
  }
}

// Chooses what to show: the whole surface in a full-screen mode, otherwise the part of it under
// the clipper's window, and failing that the blitted rectangle. A small blit to a window therefore
// presents the full client area.
void Surface::PresentRect(const RECT& r) {
  RECT bounds{0, 0, width_, height_}, R;
  RECT client;
  HWND window = nullptr;
  if (clipper_) clipper_->GetHWnd(&window);
  if (dd_ && dd_->FullScreenMode()) {
    R = bounds;  // the whole screen is shown
  } else if (!(window && ClientScreenRect(window, &client) && Intersect(client, bounds, &R))) {
    if (!Intersect(r, bounds, &R)) return;
  }
  // Remembered so that SyncFromPresented puts the screen's picture back at the same place.
  presented_ = R;
  PixelView v = View();
  // Only the start and size change; the pitch stays that of the full surface, so rows still step
  // correctly.
  v.bits += (size_t)R.top * pitch_ + (size_t)R.left * PixelKind_Bytes(kind_);
  v.width = R.right - R.left;
  v.height = R.bottom - R.top;
  // The window layer puts its composited dialogs and menu bar over the main window's picture.
  win::PresentClient(window ? window : (dd_ ? dd_->Window() : nullptr), v);
}

// Precondition: r is non-empty and inside the surface, as Blt's clipping provides. The value is
// stored as a raw pixel, without colour conversion.
HRESULT Surface::FillRaw(const RECT& r, DWORD value) {
  const int bpp = PixelKind_Bytes(kind_);
  const int w = r.right - r.left;
  uint8_t* row = block_->bits + (size_t)r.top * pitch_ + (size_t)r.left * bpp;
  // Build one row, then copy it down.
  for (int x = 0; x < w; ++x) PutPixel(row + x * bpp, bpp, value);
  // Rows are addressed by pitch and only w pixels are copied, so pixels beside the rectangle and
  // row padding stay untouched.
  for (int y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(block_->bits + (size_t)y * pitch_ + (size_t)r.left * bpp, row, (size_t)w * bpp);
  return DD_OK;
}

// Checks everything before it writes a pixel, then either fills or copies each clip rectangle, and
// presents once at the end if this is the primary. Source and destination rectangles are fixed
// first; clipping narrows only what is written, so it shifts or rescales nothing.
HRESULT Surface::Blt(RECT* dest, IDirectDrawSurface7* srcI, RECT* srcRect, DWORD flags,
                     DDBLTFX* fx) {
  // Queued renderer draws must land first, or they would appear on top of this blit or be absent
  // from what it reads.
  BeforeSurfaceAccess();
  if (!dd_) return DDERR_INVALIDOBJECT;
  if (lost_) return DDERR_SURFACELOST;
  if (HRESULT b = Busy()) return b;
  const DWORD needFx =
      DDBLT_DDFX | DDBLT_COLORFILL | DDBLT_DEPTHFILL | DDBLT_KEYSRCOVERRIDE | DDBLT_KEYDESTOVERRIDE;
  // fx is needed only when a flag makes the code read it; BltFast relies on this and passes null.
  if ((flags & needFx) && (!fx || fx->dwSize != sizeof(DDBLTFX))) return DDERR_INVALIDPARAMS;
  const RECT bounds{0, 0, width_, height_};
  RECT dr = dest ? *dest : bounds;
  if (dr.left >= dr.right || dr.top >= dr.bottom) return DDERR_INVALIDRECT;
  std::vector<RECT> clips;
  if (clipper_) {
    // These rectangles already lie inside the surface, so with a clipper the destination may reach
    // over the edges.
    clips = clipper_->Rects(width_, height_);
  } else {
    // Nothing would cut an overhanging rectangle here, so it is refused instead.
    if (!RectInside(dr, width_, height_)) return DDERR_INVALIDRECT;
    clips.push_back(dr);
  }
  RECT shown;
  // The visible part of the whole destination, separate from the clips, for PresentRect.
  const bool visible = Intersect(dr, bounds, &shown);

  // A fill needs no source, so srcI is not looked at. If both fill flags are set, the colour is
  // taken.
  if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
    const DWORD value = (flags & DDBLT_COLORFILL) ? fx->dwFillColor : fx->dwFillDepth;
    for (const RECT& c : clips) {
      RECT r;
      if (Intersect(c, dr, &r)) FillRaw(r, value);
    }
    if (primary_ && visible) PresentRect(shown);
    return DD_OK;
  }

  // Null and surfaces of another implementation both end up as null here.
  auto* src = dynamic_cast<Surface*>(srcI);
  if (!src) return DDERR_INVALIDPARAMS;
  if (!src->dd_) return DDERR_INVALIDOBJECT;
  if (src->lost_) return DDERR_SURFACELOST;
  // For a blit within one surface the check above has already covered it.
  if (src != this)
    if (HRESULT b = src->Busy()) return b;
  const RECT sr = srcRect ? *srcRect : RECT{0, 0, src->width_, src->height_};
  // Clipping applies to the destination alone; the source rectangle must fit completely, which
  // bounds all reads below.
  if (!RectInside(sr, src->width_, src->height_)) return DDERR_INVALIDRECT;
  // Pixels are copied raw, so both sides need the same layout.
  if (src->kind_ != kind_) return DDERR_INVALIDPIXELFORMAT;
  // Reading from the primary should give what is on the screen, so its memory is refreshed first.
  if (src->primary_) src->SyncFromPresented();

  const DWORD effects = (flags & DDBLT_DDFX) ? fx->dwDDFX : 0;
  const bool mirrorX = (effects & DDBLTFX_MIRRORLEFTRIGHT) != 0;
  const bool mirrorY = (effects & DDBLTFX_MIRRORUPDOWN) != 0;
  bool srcKeyed = false, destKeyed = false;
  DDCOLORKEY sk{}, dk{};
  // The key in fx outranks the one set on the source. DDBLT_KEYSRC on a source without a key is no
  // error and copies every pixel.
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    srcKeyed = true;
    sk = fx->ddckSrcColorkey;
  } else if ((flags & DDBLT_KEYSRC) && src->hasSrcKey_) {
    srcKeyed = true;
    sk = src->srcKey_;
  }
  // Same order for the destination key, which is taken from this surface, not the source.
  if (flags & DDBLT_KEYDESTOVERRIDE) {
    destKeyed = true;
    dk = fx->ddckDestColorkey;
  } else if ((flags & DDBLT_KEYDEST) && hasDestKey_) {
    destKeyed = true;
    dk = destKey_;
  }
  const DWORD skMask = src->KeyMask(), dkMask = KeyMask();

  const int bpp = PixelKind_Bytes(kind_);
  // Wide arithmetic: a clipped destination rectangle may be far larger than the surface.
  const int64_t dw = (int64_t)dr.right - dr.left, dh = (int64_t)dr.bottom - dr.top;
  const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  // The same memory on both sides: read from a copy so that overlapping rows stay right.
  std::vector<uint8_t> copy;
  // Points at the top left pixel of the source rectangle, so rows and columns below count from 0.
  const uint8_t* sbase = src->block_->bits + (size_t)sr.top * src->pitch_ + (size_t)sr.left * bpp;
  int spitch = src->pitch_;
  // Compares memory rather than surfaces, since duplicates share a Block. The copy holds just the
  // source rectangle, packed without padding, hence the new pitch.
  if (src->block_ == block_) {
    const size_t rowBytes = (size_t)sw * bpp;
    copy.resize(rowBytes * sh);
    for (int y = 0; y < sh; ++y) std::memcpy(copy.data() + y * rowBytes, sbase + (size_t)y * spitch, rowBytes);
    sbase = copy.data();
    spitch = (int)rowBytes;
  }
  // Rows can be copied whole when widths match and no pixel needs a decision. Height stretching
  // and up-down mirroring are still allowed, as they only change which source row is chosen.
  const bool plainRows = sw == dw && !mirrorX && !srcKeyed && !destKeyed;
  // The common sprite copy: equal size, source key only, one key value.
  const bool keyedRows = sw == dw && !mirrorX && srcKeyed && !destKeyed &&
                         sk.dwColorSpaceLowValue == sk.dwColorSpaceHighValue && (bpp == 2 || bpp == 4);
  std::vector<int> cols;  // source column of each destination column of a clip rectangle
  for (const RECT& c : clips) {
    RECT r;
    if (!Intersect(c, dr, &r)) continue;
    if (!plainRows && !keyedRows) {
      // Stretching divides per column; do it once per rectangle rather than per pixel.
      cols.resize((size_t)(r.right - r.left));
      for (int x = r.left; x < r.right; ++x) {
        // Counted from the unclipped left edge: with dr.left = -10 the first visible column 0 is u
        // = 10, so clipping does not shift the picture.
        int64_t u = (int64_t)x - dr.left;
        if (mirrorX) u = dw - 1 - u;
        // Samples at the centre of each destination pixel. Stretching 2 columns to 4 gives 0, 0,
        // 1, 1; shrinking 4 to 2 gives 1, 3. For u up to dw - 1 the result stays below sw.
        cols[(size_t)(x - r.left)] = sw == dw ? (int)u : (int)((2 * u + 1) * sw / (2 * dw));
      }
    }
    for (int y = r.top; y < r.bottom; ++y) {
      int64_t v = (int64_t)y - dr.top;
      // Mirrored before scaling, and against the full height, so a clipped rectangle shows the
      // right part of the flipped picture.
      if (mirrorY) v = dh - 1 - v;
      const int sy = sh == dh ? (int)v : (int)((2 * v + 1) * sh / (2 * dh));
      const uint8_t* srow = sbase + (size_t)sy * spitch;
      uint8_t* drow = block_->bits + (size_t)y * pitch_;
      if (plainRows) {
        // Widths are equal here, so the distance from dr.left is the source column itself.
        std::memcpy(drow + (size_t)r.left * bpp, srow + (size_t)((int64_t)r.left - dr.left) * bpp,
                    (size_t)(r.right - r.left) * bpp);
        continue;
      }
      if (keyedRows) {
        KeyedRow(drow + (size_t)r.left * bpp, srow + (size_t)((int64_t)r.left - dr.left) * bpp,
                 r.right - r.left, bpp, sk.dwColorSpaceLowValue, skMask);
        continue;
      }
      const int* col = cols.data();
      const int n = r.right - r.left;
      // Without keys the 2 and 4 byte cases copy through the column table at a constant size; 1
      // and 3 byte pixels take the general loop below.
      if (!srcKeyed && !destKeyed && (bpp == 2 || bpp == 4)) {
        if (bpp == 2) {
          uint8_t* d = drow + (size_t)r.left * 2;
          for (int i = 0; i < n; ++i) std::memcpy(d + (size_t)i * 2, srow + (size_t)col[i] * 2, 2);
        } else {
          uint8_t* d = drow + (size_t)r.left * 4;
          for (int i = 0; i < n; ++i) std::memcpy(d + (size_t)i * 4, srow + (size_t)col[i] * 4, 4);
        }
        continue;
      }
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = GetPixel(srow + (size_t)col[x - r.left] * bpp, bpp);
        // A source pixel inside the key range is transparent and leaves the destination as it is.
        if (srcKeyed && InKey(p & skMask, sk)) continue;
        uint8_t* d = drow + (size_t)x * bpp;
        // The destination key works the other way round: only pixels whose present value lies in
        // the range may be overwritten.
        if (destKeyed && !InKey(GetPixel(d, bpp) & dkMask, dk)) continue;
        PutPixel(d, bpp, p);
      }
    }
  }
  // Once for all clip rectangles, so the screen does not show a half-finished blit.
  if (primary_ && visible) PresentRect(shown);
  return DD_OK;
}

// An unscaled copy to a position: it builds a destination rectangle of the source's size and
// leaves the copying, with the lost and busy checks, to Blt.
HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* srcI, RECT* srcRect, DWORD trans) {
  BeforeSurfaceAccess();
  if (!dd_) return DDERR_INVALIDOBJECT;
  // Blt would apply the clipper, so the call is refused here first.
  if (clipper_) return DDERR_BLTFASTCANTCLIP;
  auto* src = dynamic_cast<Surface*>(srcI);
  if (!src) return DDERR_INVALIDPARAMS;
  if (!src->dd_) return DDERR_INVALIDOBJECT;
  RECT sr = srcRect ? *srcRect : RECT{0, 0, src->width_, src->height_};
  if (sr.left >= sr.right || sr.top >= sr.bottom) return DDERR_INVALIDRECT;
  // 64-bit sums, because x and y are unsigned: a caller's -1 arrives as 4294967295 and has to fail
  // the test below rather than wrap to a small number.
  const int64_t right = (int64_t)x + (sr.right - sr.left), bottom = (int64_t)y + (sr.bottom - sr.top);
  if (x > (DWORD)width_ || y > (DWORD)height_ || right > width_ || bottom > height_)
    return DDERR_INVALIDRECT;
  // The casts lose nothing, as the values were just shown to lie within the surface.
  RECT dr{(LONG)x, (LONG)y, (LONG)right, (LONG)bottom};
  DWORD flags = 0;
  if (trans & DDBLTFAST_SRCCOLORKEY) flags |= DDBLT_KEYSRC;
  if (trans & DDBLTFAST_DESTCOLORKEY) flags |= DDBLT_KEYDEST;
  return Blt(&dr, srcI, &sr, flags, nullptr);
}

// Accepts one Z16 surface of exactly this size on a surface that is not Z16 itself. The list adds
// its own reference, so the caller may release its own at once.
HRESULT Surface::AddAttachedSurface(IDirectDrawSurface7* surface) {
  if (!dd_) return DDERR_INVALIDOBJECT;
  auto* z = dynamic_cast<Surface*>(surface);
  if (!z || z == this) return DDERR_INVALIDPARAMS;
  if (z->kind_ != PixelKind::Z16 || kind_ == PixelKind::Z16) return DDERR_CANNOTATTACHSURFACE;
  if (ZBuffer()) return DDERR_SURFACEALREADYATTACHED;
  if (z->width_ != width_ || z->height_ != height_) return DDERR_CANNOTATTACHSURFACE;
  z->AddRef();
  attached_.push_back(z);
  return DD_OK;
}

// Detaches one surface, or with null all but the implicit back buffer, which belongs to the flip
// chain. Naming that back buffer is an error, while the null form passes over it.
HRESULT Surface::DeleteAttachedSurface(DWORD, IDirectDrawSurface7* surface) {
  if (!dd_) return DDERR_INVALIDOBJECT;
  for (size_t i = 0; i < attached_.size(); ++i) {
    Surface* a = attached_[i];
    if (surface && a != surface) continue;
    if (a->implicit_) {
      if (surface) return DDERR_CANNOTDETACHSURFACE;
      continue;
    }
    attached_.erase(attached_.begin() + (ptrdiff_t)i);
    // Taken out of the list first, since this may be the last reference and destroy the surface.
    a->Release();
    if (surface) return DD_OK;
    // The next entry has moved into slot i. At i = 0 the unsigned value wraps and the loop's ++i
    // brings it back to 0.
    --i;
  }
  return surface ? DDERR_SURFACENOTATTACHED : DD_OK;
}

HRESULT Surface::EnumAttachedSurfaces(void* context, LPDDENUMSURFACESCALLBACK7 callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // Runs over a copy of the list, so its iterators stay valid if the callback attaches or detaches
  // something.
  for (Surface* a : std::vector<Surface*>(attached_)) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    a->GetSurfaceDesc(&d);
    // The callback receives its own reference and has to release it.
    a->AddRef();
    if (callback(a, &d, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

// Shows the back buffer by exchanging the Blocks of the two surfaces. Callers' surface pointers
// keep their roles, and the former front picture becomes the back buffer's contents.
HRESULT Surface::Flip(IDirectDrawSurface7* target, DWORD) {
  BeforeSurfaceAccess();
  if (!dd_) return DDERR_INVALIDOBJECT;
  Surface* back = nullptr;
  for (Surface* a : attached_)
    if (a->implicit_) back = a;
  // A null target means the implicit back buffer, and no other target is accepted.
  if (!primary_ || !back || (target && target != back)) return DDERR_NOTFLIPPABLE;
  if (lost_ || back->lost_) return DDERR_SURFACELOST;
  // A lock or DC on either side would be left pointing at the other surface's pixels after the
  // swap.
  if (Busy() || back->Busy()) return DDERR_SURFACEBUSY;
  std::swap(block_, back->block_);
  PresentRect(RECT{0, 0, width_, height_});
  return DD_OK;
}

// Returns the first attachment that has all the requested bits in both caps words; extra bits do
// no harm. Zero in both therefore matches the first attachment. The caller owns the returned
// reference.
HRESULT Surface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) {
  if (!caps || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  for (Surface* a : attached_) {
    if ((a->caps_.dwCaps & caps->dwCaps) == caps->dwCaps &&
        (a->caps_.dwCaps2 & caps->dwCaps2) == caps->dwCaps2) {
      a->AddRef();
      *out = a;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

// Blits and flips finish before they return, so none can be pending.
HRESULT Surface::GetBltStatus(DWORD) { return dd_ ? DD_OK : DDERR_INVALIDOBJECT; }
HRESULT Surface::GetFlipStatus(DWORD) { return dd_ ? DD_OK : DDERR_INVALIDOBJECT; }

HRESULT Surface::GetCaps(DDSCAPS2* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = caps_;
  return DD_OK;
}

HRESULT Surface::GetClipper(IDirectDrawClipper** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = clipper_;
  if (!clipper_) return DDERR_NOCLIPPERATTACHED;
  clipper_->AddRef();
  return DD_OK;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
  auto* c = dynamic_cast<Clipper*>(clipper);
  if (clipper && !c) return DDERR_INVALIDPARAMS;
  // AddRef before Release: setting the clipper that is already attached could otherwise destroy it
  // in between. Null simply detaches.
  if (c) c->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = c;
  return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, DDCOLORKEY* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  if (flags == DDCKEY_SRCBLT) {
    if (!hasSrcKey_) return DDERR_NOCOLORKEY;
    *out = srcKey_;
    return DD_OK;
  }
  if (flags == DDCKEY_DESTBLT) {
    if (!hasDestKey_) return DDERR_NOCOLORKEY;
    *out = destKey_;
    return DD_OK;
  }
  return DDERR_INVALIDPARAMS;
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  // DDCKEY_COLORSPACE only says that key is a range, so it is removed before the kind of key is
  // compared.
  const DWORD which = flags & ~DDCKEY_COLORSPACE;
  if (which != DDCKEY_SRCBLT && which != DDCKEY_DESTBLT) {
    return (which == DDCKEY_SRCOVERLAY || which == DDCKEY_DESTOVERLAY) ? DDERR_UNSUPPORTED
                                                                     : DDERR_INVALIDPARAMS;
  }
  bool& has = which == DDCKEY_SRCBLT ? hasSrcKey_ : hasDestKey_;
  DDCOLORKEY& k = which == DDCKEY_SRCBLT ? srcKey_ : destKey_;
  // A null key switches keying off for that side; later keyed blits then copy every pixel.
  if (!key) {
    has = false;
    return DD_OK;
  }
  k = *key;
  // Without the range flag the high value is ignored: low 0x7C1F with any high value becomes
  // 0x7C1F..0x7C1F. Such single-value keys are also what the fast keyed copy needs.
  if (!(flags & DDCKEY_COLORSPACE)) k.dwColorSpaceHighValue = k.dwColorSpaceLowValue;
  if (k.dwColorSpaceHighValue < k.dwColorSpaceLowValue) return DDERR_INVALIDPARAMS;
  has = true;
  return DD_OK;
}

HRESULT Surface::GetPalette(IDirectDrawPalette** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = palette_;
  if (!palette_) return DDERR_NOPALETTEATTACHED;
  palette_->AddRef();
  return DD_OK;
}

HRESULT Surface::SetPalette(IDirectDrawPalette* palette) {
  auto* p = dynamic_cast<Palette*>(palette);
  if (palette && !p) return DDERR_INVALIDPARAMS;
  // Only 8-bit indexed surfaces take a palette; detaching with null is allowed for each kind.
  if (p && kind_ != PixelKind::Pal8) return DDERR_NOTPALETTIZED;
  if (p) p->AddRef();
  if (palette_) palette_->Release();
  palette_ = p;
  return DD_OK;
}

HRESULT Surface::GetPixelFormat(DDPIXELFORMAT* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = format_;
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* out) {
  // The caller must set dwSize beforehand. The description is built aside and replaces the
  // caller's fully, so old fields do not linger.
  if (!out || out->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  d.dwWidth = (DWORD)width_;
  d.dwHeight = (DWORD)height_;
  d.lPitch = pitch_;
  d.ddpfPixelFormat = format_;
  d.ddsCaps = caps_;
  if (hasSrcKey_) {
    d.dwFlags |= DDSD_CKSRCBLT;
    d.ddckCKSrcBlt = srcKey_;
  }
  if (hasDestKey_) {
    d.dwFlags |= DDSD_CKDESTBLT;
    d.ddckCKDestBlt = destKey_;
  }
  if (primary_ && !attached_.empty()) {
    for (Surface* a : attached_)
      if (a->implicit_) {
        d.dwFlags |= DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
      }
  }
  *out = d;
  return DD_OK;
}

HRESULT Surface::IsLost() {
  if (!dd_) return DDERR_INVALIDOBJECT;
  return lost_ ? DDERR_SURFACELOST : DD_OK;
}

// Hands out a direct pointer into the Block. Locks may nest, so only a DC blocks it, not an
// earlier lock. The flags and the event are not used.
HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
  BeforeSurfaceAccess();
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  if (!dd_) return DDERR_INVALIDOBJECT;
  if (lost_) return DDERR_SURFACELOST;
  if (dc_) return DDERR_SURFACEBUSY;
  const RECT r = rect ? *rect : RECT{0, 0, width_, height_};
  if (!RectInside(r, width_, height_)) return DDERR_INVALIDRECT;
  // Just for the first lock: a nested one would otherwise overwrite pixels written through the
  // earlier pointer.
  if (primary_ && locks_ == 0) SyncFromPresented();
  GetSurfaceDesc(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  desc->lpSurface =
      block_->bits + (size_t)r.top * pitch_ + (size_t)r.left * PixelKind_Bytes(kind_);
  ++locks_;
  return DD_OK;
}

HRESULT Surface::Unlock(RECT*) {
  if (!dd_) return DDERR_INVALIDOBJECT;
  // There is no lost check, so a lock taken before a loss can still be given back, which Restore
  // requires.
  if (locks_ == 0) return DDERR_NOTLOCKED;
  --locks_;
  return DD_OK;
}

HRESULT Surface::GetDC(HDC* out) {
  BeforeSurfaceAccess();
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!dd_) return DDERR_INVALIDOBJECT;
  if (lost_) return DDERR_SURFACELOST;
  if (dc_) return DDERR_DCALREADYCREATED;
  if (locks_) return DDERR_SURFACEBUSY;
  if (primary_) SyncFromPresented();
  // The DC works on the surface's own memory, so GDI output needs no copying back.
  HDC dc = Gdi_CreatePixelDC(View());
  if (!dc) return DDERR_CANTCREATEDC;
  // Indexed pixels have no colours of their own, so the palette's present entries go to the DC.
  // Channels are copied by name because the two structures order them differently.
  if (kind_ == PixelKind::Pal8 && palette_) {
    RGBQUAD colours[256];
    const auto& e = palette_->Entries();
    for (size_t i = 0; i < e.size() && i < 256; ++i) {
      colours[i].rgbRed = e[i].peRed;
      colours[i].rgbGreen = e[i].peGreen;
      colours[i].rgbBlue = e[i].peBlue;
      colours[i].rgbReserved = 0;
    }
    Gdi_SetDCPalette(dc, colours, (int)std::min<size_t>(e.size(), 256));
  }
  dc_ = dc;
  *out = dc;
  return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  // Only the DC from GetDC is accepted. It can be released even when the surface is lost or
  // orphaned.
  if (!dc_ || dc != dc_) return DDERR_NODC;
  DeleteDC(dc_);
  dc_ = nullptr;
  return DD_OK;
}

// Makes a lost surface usable again but not its picture: the memory is zeroed and the caller has
// to redraw. Restoring the front restores its implicit back buffer too.
HRESULT Surface::Restore() {
  if (!dd_) return DDERR_INVALIDOBJECT;
  if (implicit_) {
    // The back buffer of a chain comes back with its front.
    if (lost_) {
      std::memset(block_->bits, 0, block_->bytes);
      lost_ = false;
    }
    return DDERR_IMPLICITLYCREATED;
  }
  if (!lost_) return DD_OK;
  // Locks and DCs from before the loss must be returned first.
  if (locks_ || dc_) return DDERR_SURFACEBUSY;
  std::memset(block_->bits, 0, block_->bytes);
  lost_ = false;
  // Otherwise the next Lock would copy the frame from before the loss over the cleared memory.
  presented_ = RECT{0, 0, 0, 0};
  for (Surface* a : attached_)
    if (a->implicit_ && a->lost_) {
      std::memset(a->block_->bits, 0, a->block_->bytes);
      a->lost_ = false;
    }
  return DD_OK;
}

HRESULT Surface::GetDDInterface(void** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!dd_) return DDERR_INVALIDOBJECT;
  // The caller gets a counted reference, though the surface itself holds none.
  dd_->AddRef();
  *out = static_cast<IDirectDraw7*>(dd_);
  return DD_OK;
}

// ---- clippers and palettes ----

ULONG Clipper::Release() {
  ULONG n = --refs_;
  if (!n) delete this;
  return n;
}

HRESULT Clipper::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IDirectDrawClipper) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDirectDrawClipper*>(this);
  return S_OK;
}

std::vector<RECT> Clipper::Rects(int w, int h) const {
  const RECT bounds{0, 0, w, h};
  std::vector<RECT> out;
  RECT r;
  // An explicit list comes first. If all its rectangles lie outside the surface the result is
  // empty and the blit draws nothing.
  if (hasList_) {
    for (const RECT& c : list_)
      if (Intersect(c, bounds, &r)) out.push_back(r);
    return out;
  }
  RECT client;
  // A client area of (100, 50, 740, 530) on a 640x480 surface becomes (100, 50, 640, 480).
  if (window_ && ClientScreenRect(window_, &client)) {
    if (Intersect(client, bounds, &r)) out.push_back(r);
    return out;
  }
  // With no list and no known window position, the surface's edges are the only limit.
  out.push_back(bounds);
  return out;
}

// Meant to be called twice: with a null list to learn the size, then with a buffer. Unlike Rects
// it does not cut to a surface, so window rectangles come in screen coordinates.
HRESULT Clipper::GetClipList(const RECT* clip, RGNDATA* list, DWORD* size) {
  if (!size) return DDERR_INVALIDPARAMS;
  std::vector<RECT> rects;
  RECT client;
  if (hasList_) {
    rects = list_;
  } else if (window_ && ClientScreenRect(window_, &client)) {
    rects.push_back(client);
  } else {
    return DDERR_NOCLIPLIST;
  }
  if (clip) {
    std::vector<RECT> cut;
    RECT r;
    for (const RECT& c : rects)
      if (Intersect(c, *clip, &r)) cut.push_back(r);
    rects.swap(cut);
  }
  // A 32-byte header and 16 bytes per rectangle: three rectangles need 80 bytes.
  const DWORD need = (DWORD)(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  if (!list) {
    *size = need;
    return DD_OK;
  }
  if (*size < need) return DDERR_REGIONTOOSMALL;
  RGNDATAHEADER hdr{};
  hdr.dwSize = sizeof(RGNDATAHEADER);
  hdr.iType = RDH_RECTANGLES;
  hdr.nCount = (DWORD)rects.size();
  hdr.nRgnSize = (DWORD)(rects.size() * sizeof(RECT));
  if (!rects.empty()) {
    // Starts from a real rectangle, since starting from zeros would pull the bound to the origin.
    hdr.rcBound = rects[0];
    for (const RECT& c : rects) {
      hdr.rcBound.left = std::min(hdr.rcBound.left, c.left);
      hdr.rcBound.top = std::min(hdr.rcBound.top, c.top);
      hdr.rcBound.right = std::max(hdr.rcBound.right, c.right);
      hdr.rcBound.bottom = std::max(hdr.rcBound.bottom, c.bottom);
    }
  }
  // Copied as bytes, so the caller's buffer needs no particular alignment.
  std::memcpy(list, &hdr, sizeof hdr);
  if (!rects.empty())
    std::memcpy(reinterpret_cast<char*>(list) + sizeof hdr, rects.data(), rects.size() * sizeof(RECT));
  *size = need;
  return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = window_;
  return DD_OK;
}

// Reports no change in all cases; Rects asks for the list or window position anew at each blit.
HRESULT Clipper::IsClipListChanged(BOOL* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = FALSE;
  return DD_OK;
}

HRESULT Clipper::SetClipList(const RGNDATA* list, DWORD) {
  if (window_) return DDERR_CLIPPERISUSINGHWND;
  if (!list) {
    hasList_ = false;
    list_.clear();
    return DD_OK;
  }
  RGNDATAHEADER hdr;
  std::memcpy(&hdr, list, sizeof hdr);
  // Bounds the count before it sizes the copy. The caller must supply nCount rectangles behind the
  // header, as nRgnSize is not consulted.
  if (hdr.dwSize != sizeof(RGNDATAHEADER) || hdr.iType != RDH_RECTANGLES || hdr.nCount > 4096)
    return DDERR_INVALIDCLIPLIST;
  list_.resize(hdr.nCount);
  if (hdr.nCount)
    std::memcpy(list_.data(), reinterpret_cast<const char*>(list) + sizeof hdr, hdr.nCount * sizeof(RECT));
  hasList_ = true;
  return DD_OK;
}

// Replaces any explicit list. A null window leaves neither source, and blits then reach the whole
// surface.
HRESULT Clipper::SetHWnd(DWORD, HWND window) {
  window_ = window;
  hasList_ = false;
  list_.clear();
  return DD_OK;
}

ULONG Palette::Release() {
  ULONG n = --refs_;
  if (!n) delete this;
  return n;
}

HRESULT Palette::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IDirectDrawPalette) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDirectDrawPalette*>(this);
  return S_OK;
}

HRESULT Palette::GetCaps(DWORD* caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = caps_;
  return DD_OK;
}

HRESULT Palette::GetEntries(DWORD, DWORD base, DWORD count, PALETTEENTRY* out) {
  // Subtracting after the base check avoids wrapping that base + count could suffer. With 256
  // entries, base 250 and count 10 fail because only 6 remain; base 256 with count 0 passes.
  if (!out || base > entries_.size() || count > entries_.size() - base) return DDERR_INVALIDPARAMS;
  std::copy(entries_.begin() + base, entries_.begin() + base + count, out);
  return DD_OK;
}

HRESULT Palette::SetEntries(DWORD, DWORD base, DWORD count, const PALETTEENTRY* in) {
  if (!in || base > entries_.size() || count > entries_.size() - base) return DDERR_INVALIDPARAMS;
  // The table changes in place, so all surfaces sharing this palette see it; a DC gets the new
  // colours at the next GetDC.
  std::copy(in, in + count, entries_.begin() + base);
  return DD_OK;
}

}  // namespace ddraw
