// The handle table, device contexts (screen, memory, over pixel memory, window DCs by hook),
// object selection and deletion, stock objects, device capabilities and DC state.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/gdi/gdi_internal.h"
#include "platform/host/host.h"

namespace gdi {

namespace {

// One entry of the handle table. The object sits behind a unique_ptr, so an Object pointer stays
// good when g_slots grows, while a Slot reference does not. The generation outlives the object:
// FreeObject raises it, which makes every earlier handle to the slot fail in LookupAny once the
// slot is reused.
struct Slot {
  std::unique_ptr<Object> obj;
  uint32_t generation = 1;
};
std::vector<Slot> g_slots;
// Indices of emptied slots, reused last in, first out by AddObject. A slot may be listed here only
// while its obj is null.
std::vector<uint32_t> g_freeSlots;

// Indexed by the stock object constants. Indices that MakeStock does not fill stay null, and
// GetStockObject returns that null.
HGDIOBJ g_stock[20] = {};
HGDIOBJ g_defaultBitmap = nullptr;
HDC g_screen = nullptr;
// Backing memory for the screen DC's view. ScreenDc reassigns it when the size or depth changes,
// so a PixelView copied earlier from the screen must not be kept across such a change.
std::vector<uint32_t> g_screenStorage;
// Zero means no override: the depth then comes from DesktopSize.
int g_screenBitsOverride = 0;
Gdi_WindowDCProc g_windowGet = nullptr;
Gdi_WindowReleaseProc g_windowRelease = nullptr;

// The low half is slot + 1, so no handle is null, even for slot 0. Slot 2 at generation 5 gives
// 0x0000000500000003. The generation lives in the upper half, so handles need to be 64 bits wide.
inline uint64_t Encode(uint32_t slot, uint32_t gen) { return ((uint64_t)gen << 32) | (slot + 1); }

PixelKind KindForBits(int bits) {
  switch (bits) {
    case 8: return PixelKind::Pal8;
    case 16: return PixelKind::RGB565;
    default: return PixelKind::XRGB8888;
  }
}

int BitsOfKind(PixelKind k) {
  switch (k) {
    case PixelKind::Pal8: return 8;
    case PixelKind::RGB888: return 24;
    case PixelKind::XRGB8888:
    case PixelKind::ARGB8888: return 32;
    default: return 16;
  }
}

// Counts one more holder. A null or stale handle is ignored, so states with no bitmap can pass
// through RefState unchanged.
void Ref(HGDIOBJ h) {
  if (Object* o = LookupAny(h)) ++o->selections;
}

// Drops one holder and completes a DeleteObject that was put off while the object was selected.
// The object may be gone on return, so pointers to it must not be used afterwards.
void Unref(HGDIOBJ h) {
  Object* o = LookupAny(h);
  if (!o) return;
  if (o->selections > 0) --o->selections;
  if (o->selections == 0 && o->deletePending && !o->stock) FreeObject(h);
}

// A state owns one reference on each of its four handles, whether it is a DC's current state or an
// entry on the saved stack. Each RefState needs one matching UnrefState, or deleted objects are
// freed too early or never.
void RefState(const DcState& s) {
  Ref(s.font);
  Ref(s.pen);
  Ref(s.brush);
  Ref(s.bitmap);
}
void UnrefState(const DcState& s) {
  Unref(s.font);
  Unref(s.pen);
  Unref(s.brush);
  Unref(s.bitmap);
}

HGDIOBJ MakeStockBrush(uint32_t rgb, bool null) {
  auto b = std::make_unique<Brush>();
  b->stock = true;
  b->rgb = rgb;
  b->null = null;
  return AddObject(std::move(b));
}
HGDIOBJ MakeStockPen(uint32_t rgb, int style) {
  auto p = std::make_unique<Pen>();
  p->stock = true;
  p->rgb = rgb;
  p->style = style;
  return AddObject(std::move(p));
}
HGDIOBJ MakeStockFont() {
  auto f = std::make_unique<Font>();
  f->stock = true;
  f->log.lfHeight = -12;
  f->log.lfWeight = FW_NORMAL;
  f->log.lfCharSet = SHIFTJIS_CHARSET;
  f->em = 12;
  return AddObject(std::move(f));
}

// Runs its body once, on first need: the white brush is the first entry filled and doubles as the
// mark that the work is done.
void MakeStock() {
  if (g_stock[WHITE_BRUSH]) return;
  g_stock[WHITE_BRUSH] = MakeStockBrush(0xFFFFFF, false);
  g_stock[LTGRAY_BRUSH] = MakeStockBrush(0xC0C0C0, false);
  g_stock[GRAY_BRUSH] = MakeStockBrush(0x808080, false);
  g_stock[DKGRAY_BRUSH] = MakeStockBrush(0x404040, false);
  g_stock[BLACK_BRUSH] = MakeStockBrush(0, false);
  g_stock[NULL_BRUSH] = MakeStockBrush(0, true);
  g_stock[WHITE_PEN] = MakeStockPen(0xFFFFFF, PS_SOLID);
  g_stock[BLACK_PEN] = MakeStockPen(0, PS_SOLID);
  g_stock[NULL_PEN] = MakeStockPen(0, PS_NULL);
  g_stock[SYSTEM_FONT] = MakeStockFont();
  g_stock[DEFAULT_GUI_FONT] = MakeStockFont();
  g_stock[DC_BRUSH] = MakeStockBrush(0xFFFFFF, false);
  g_stock[DC_PEN] = MakeStockPen(0, PS_SOLID);
  auto bm = std::make_unique<Bitmap>();
  bm->stock = true;
  bm->storage.assign(1, 0);
  bm->bits = (uint8_t*)bm->storage.data();
  bm->view = PixelView{bm->bits, 1, 1, 4, PixelKind::XRGB8888};
  bm->bitsPixel = 1;  // a memory DC's first bitmap is one monochrome pixel
  g_defaultBitmap = AddObject(std::move(bm));
}

// Resets a state to defaults but takes no references. The caller finishes the handles, such as a
// memory DC's bitmap, and then calls RefState once.
void InitState(DcState& s) {
  MakeStock();
  s = DcState{};
  s.font = g_stock[SYSTEM_FONT];
  s.pen = g_stock[BLACK_PEN];
  s.brush = g_stock[WHITE_BRUSH];
}

// The defaults hold when there is no current host. Width and height outside 1 to 8192 fall back to
// 640 and 480, which bounds the screen allocation. The depth is passed on unchecked, as
// Gdi_ScreenBits rounds it to 8, 16 or 32.
void DesktopSize(int* w, int* h, int* bits) {
  *w = 640;
  *h = 480;
  *bits = 32;
  if (host::Host* hs = host::Current()) hs->DesktopMode(w, h, bits);
  if (*w <= 0 || *w > 8192) *w = 640;
  if (*h <= 0 || *h > 8192) *h = 480;
}

// The screen keeps a desktop-sized picture of the current screen depth.
Dc* ScreenDc() {
  MakeStock();
  int w, h, bits;
  DesktopSize(&w, &h, &bits);
  PixelKind kind = KindForBits(Gdi_ScreenBits());
  Dc* dc = GetDcObj(g_screen);
  if (!dc) {
    auto d = std::make_unique<Dc>();
    // The stock flag makes DeleteDC report success without freeing, so g_screen stays valid for
    // everyone who holds it.
    d->stock = true;
    d->type = DcType::Screen;
    InitState(d->s);
    dc = d.get();
    g_screen = (HDC)AddObject(std::move(d));
    RefState(dc->s);
  }
  // Checked on each call, so the shared screen DC follows a changed desktop size or depth under
  // the same handle. The old picture is dropped and the new one starts zeroed; the rest of the
  // DC's state is kept.
  if (dc->view.kind != kind || dc->view.width != w || dc->view.height != h) {
    int bpp = PixelKind_Bytes(kind);
    // Rows are rounded up to 4 bytes, so the total divides evenly into 32-bit words. At 641 pixels
    // of 2 bytes, 1282 becomes a pitch of 1284.
    int pitch = (w * bpp + 3) & ~3;
    g_screenStorage.assign((size_t)pitch * h / 4, 0);
    dc->view = PixelView{(uint8_t*)g_screenStorage.data(), w, h, pitch, kind};
    dc->deviceKind = kind;
    if (kind == PixelKind::Pal8)
      dc->palette.assign(DefaultPalette(), DefaultPalette() + 256);
    else
      dc->palette.clear();
  }
  return dc;
}

}  // namespace

void Log(const char* fmt, ...) {
  // Messages longer than 511 characters are cut off by vsnprintf, not overrun.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "gdi: %s\n", buf);
}

// Takes ownership and returns a handle with no selections counted. A reused slot already has its
// new generation, because FreeObject raised it when the slot was emptied.
HGDIOBJ AddObject(std::unique_ptr<Object> obj) {
  uint32_t slot;
  if (!g_freeSlots.empty()) {
    slot = g_freeSlots.back();
    g_freeSlots.pop_back();
  } else {
    slot = (uint32_t)g_slots.size();
    g_slots.emplace_back();
  }
  g_slots[slot].obj = std::move(obj);
  return (HGDIOBJ)(uintptr_t)Encode(slot, g_slots[slot].generation);
}

// Rejects null, a slot number past the table, an emptied slot and an old generation, in that
// order. An object with deletePending set is still found, since the DCs holding it must go on
// drawing with it.
Object* LookupAny(HGDIOBJ h) {
  uint64_t v = (uint64_t)(uintptr_t)h;
  uint32_t low = (uint32_t)v;
  if (low == 0) return nullptr;
  uint32_t slot = low - 1;
  if (slot >= g_slots.size()) return nullptr;
  Slot& s = g_slots[slot];
  if (!s.obj || s.generation != (uint32_t)(v >> 32)) return nullptr;
  return s.obj.get();
}

Object* Lookup(HGDIOBJ h, Kind kind) {
  Object* o = LookupAny(h);
  return o && o->kind == kind ? o : nullptr;
}

void FreeObject(HGDIOBJ h) {
  uint64_t v = (uint64_t)(uintptr_t)h;
  uint32_t slot = (uint32_t)v - 1;
  if (!LookupAny(h)) return;
  // The object is moved out and its slot retired before anything else happens. The Unref calls
  // below can re-enter FreeObject for a pen or bitmap, and by then this handle is already stale
  // and the table consistent.
  std::unique_ptr<Object> gone = std::move(g_slots[slot].obj);
  // Generation 0 is skipped on wrap-around, so issued handles carry a nonzero upper half.
  if (++g_slots[slot].generation == 0) g_slots[slot].generation = 1;
  g_freeSlots.push_back(slot);
  // A DC going away gives back what it held selected.
  if (gone->kind == Kind::Dc) {
    Dc* dc = static_cast<Dc*>(gone.get());
    UnrefState(dc->s);
    for (auto& st : dc->saved) UnrefState(st);
  }
}

// Resolves where a DC draws and which part of it may be touched. It returns false, leaving bounds
// unset, when there is nothing drawable. An empty clip is still a success, with bounds of zero
// width or height.
bool DcTarget(Dc* dc, Target* t, RECT* bounds) {
  *t = Target{};
  if (dc->type == DcType::Memory) {
    Bitmap* bm = As<Bitmap>(dc->s.bitmap, Kind::Bitmap);
    // A memory DC with only the stock one-pixel bitmap has no drawing surface. That bitmap is
    // shared by all such DCs, so writing to it would leak between them.
    if (!bm || (HGDIOBJ)dc->s.bitmap == g_defaultBitmap) return false;
    *t = bm->AsTarget();
    if (t->view.kind == PixelKind::Pal8 && !t->colours) {
      t->colours = DefaultPalette();
      t->colourCount = 256;
    }
  } else {
    // Refreshes the screen first, as this may replace the view and the palette read just below.
    if (dc->type == DcType::Screen) ScreenDc();
    t->view = dc->view;
    if (!dc->palette.empty()) {
      t->colours = dc->palette.data();
      t->colourCount = (int)dc->palette.size();
    } else if (t->view.kind == PixelKind::Pal8) {
      t->colours = DefaultPalette();
      t->colourCount = 256;
    }
  }
  if (!t->Valid() || !KindDrawable(t->view.kind)) return false;
  RECT b{0, 0, t->view.width, t->view.height};
  if (dc->s.hasClip) {
    if (dc->s.clip.left > b.left) b.left = dc->s.clip.left;
    if (dc->s.clip.top > b.top) b.top = dc->s.clip.top;
    if (dc->s.clip.right < b.right) b.right = dc->s.clip.right;
    if (dc->s.clip.bottom < b.bottom) b.bottom = dc->s.clip.bottom;
  }
  // A clip wholly outside the pixels would leave the edges crossed. With 100 pixels across and a
  // clip from 120 to 150, left is 120 and right 100; right is then raised to 120, giving an empty
  // range.
  if (b.right < b.left) b.right = b.left;
  if (b.bottom < b.top) b.bottom = b.top;
  *bounds = b;
  return true;
}

// Falls back to the stock font when the state's handle no longer resolves, so drawing code gets a
// usable object. DcPen and DcBrush do likewise.
Font* DcFont(Dc* dc) {
  Font* f = As<Font>(dc->s.font, Kind::Font);
  return f ? f : As<Font>(GetStockObject(SYSTEM_FONT), Kind::Font);
}
Pen* DcPen(Dc* dc) {
  Pen* p = As<Pen>(dc->s.pen, Kind::Pen);
  return p ? p : As<Pen>(GetStockObject(BLACK_PEN), Kind::Pen);
}
Brush* DcBrush(Dc* dc) {
  Brush* b = As<Brush>(dc->s.brush, Kind::Brush);
  return b ? b : As<Brush>(GetStockObject(WHITE_BRUSH), Kind::Brush);
}

PixelKind ScreenKind() { return KindForBits(Gdi_ScreenBits()); }
int KindBits(PixelKind k) { return BitsOfKind(k); }

}  // namespace gdi

using namespace gdi;

void Gdi_SetScreenBits(int bits) {
  // Other values, 24 included, clear the override instead of being rounded.
  g_screenBitsOverride = (bits == 8 || bits == 16 || bits == 32) ? bits : 0;
}

int Gdi_ScreenBits() {
  if (g_screenBitsOverride) return g_screenBitsOverride;
  int w, h, bits;
  DesktopSize(&w, &h, &bits);
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  return 32;
}

void Gdi_SetWindowDCHooks(Gdi_WindowDCProc get, Gdi_WindowReleaseProc release) {
  g_windowGet = get;
  g_windowRelease = release;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    ScreenDc();
    return g_screen;
  }
  return g_windowGet ? g_windowGet(hwnd) : nullptr;
}

// The screen DC is shared and so only acknowledged. With a window the release hook decides;
// without one, a DC over pixel memory is deleted. Memory DCs are refused here and go through
// DeleteDC.
int ReleaseDC(HWND hwnd, HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return 0;
  if (dc->type == DcType::Screen) return 1;
  if (hwnd && g_windowRelease) return g_windowRelease(hwnd, hdc);
  if (dc->type == DcType::Pixel) return DeleteDC(hdc) ? 1 : 0;
  return 0;
}

HDC CreateCompatibleDC(HDC hdc) {
  // Null means compatible with the screen, but a non-null handle that does not resolve fails.
  Dc* like = hdc ? GetDcObj(hdc) : ScreenDc();
  if (!like) return nullptr;
  auto dc = std::make_unique<Dc>();
  dc->type = DcType::Memory;
  dc->deviceKind = like->deviceKind;
  dc->palette = like->palette;
  InitState(dc->s);
  dc->s.bitmap = g_defaultBitmap;
  // The pointer is taken before ownership moves into the table; the object itself does not move,
  // so it can still be used to count the references.
  Dc* raw = dc.get();
  HDC h = (HDC)AddObject(std::move(dc));
  RefState(raw->s);
  return h;
}

// The DC keeps only the view, not the pixels. The caller must keep that memory alive until the DC
// is deleted or pointed elsewhere with Gdi_SetPixelDCView.
HDC Gdi_CreatePixelDC(const PixelView& pixels) {
  if (!pixels.Valid() || !KindDrawable(pixels.kind)) return nullptr;
  auto dc = std::make_unique<Dc>();
  dc->type = DcType::Pixel;
  dc->view = pixels;
  dc->deviceKind = pixels.kind;
  InitState(dc->s);
  Dc* raw = dc.get();
  HDC h = (HDC)AddObject(std::move(dc));
  RefState(raw->s);
  return h;
}

BOOL Gdi_SetPixelDCView(HDC hdc, const PixelView& pixels) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || dc->type != DcType::Pixel || !pixels.Valid() || !KindDrawable(pixels.kind)) return FALSE;
  dc->view = pixels;
  dc->deviceKind = pixels.kind;
  return TRUE;
}

BOOL Gdi_SetDCPalette(HDC hdc, const RGBQUAD* colours, int count) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || dc->type == DcType::Screen || !colours || count <= 0 || count > 256) return FALSE;
  dc->palette.assign(colours, colours + count);
  return TRUE;
}

// Gives the whole surface. The clip bounds are computed but not passed on, so the caller has to
// respect any clip itself.
bool Gdi_GetDCPixels(HDC hdc, PixelView* out) {
  Dc* dc = GetDcObj(hdc);
  Target t;
  RECT b;
  if (!dc || !out || !DcTarget(dc, &t, &b)) return false;
  *out = t.view;
  return true;
}

bool Gdi_GetBitmapPixels(HBITMAP bitmap, PixelView* out) {
  Bitmap* bm = As<Bitmap>((HGDIOBJ)bitmap, Kind::Bitmap);
  if (!bm || !out || bm->stock) return false;
  *out = bm->view;
  return true;
}

// Replaces the clip instead of narrowing it, and takes device pixels, so the viewport origin is
// not added. Null removes clipping.
BOOL Gdi_SetDCClip(HDC hdc, const RECT* clip) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  dc->s.hasClip = clip != nullptr;
  if (clip) dc->s.clip = *clip;
  return TRUE;
}

BOOL DeleteDC(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  if (dc->stock) return TRUE;
  FreeObject((HGDIOBJ)hdc);
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  Dc* dc = hdc ? GetDcObj(hdc) : ScreenDc();
  if (!dc) return 0;
  int bits = BitsOfKind(dc->deviceKind);
  int w, h, desk;
  DesktopSize(&w, &h, &desk);
  // Only a DC over pixel memory reports its own size. Memory DCs report the desktop's, not that of
  // the selected bitmap.
  if (dc->type == DcType::Pixel) {
    w = dc->view.width;
    h = dc->view.height;
  }
  switch (index) {
    case HORZRES: return w;
    case VERTRES: return h;
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMCOLORS: return bits == 8 ? 256 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV | RC_STRETCHDIB | (bits == 8 ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return bits == 8 ? 256 : 0;
    case VREFRESH: return 60;
    default: return 0;
  }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Dc* dc = GetDcObj(hdc);
  Object* o = LookupAny(obj);
  if (!dc || !o || o->deletePending) return nullptr;  // a deleted object is not handed out again
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case Kind::Font: slot = &dc->s.font; break;
    case Kind::Pen: slot = &dc->s.pen; break;
    case Kind::Brush: slot = &dc->s.brush; break;
    case Kind::Bitmap:
      // A bitmap lives in one memory DC at a time (the stock one-pixel bitmap in any number).
      if (dc->type != DcType::Memory) return nullptr;
      // Reselecting the bitmap this DC already holds is let through, to be answered by the early
      // return below.
      if (o->selections > 0 && !o->stock && dc->s.bitmap != obj) return nullptr;
      slot = &dc->s.bitmap;
      break;
    default: return nullptr;
  }
  HGDIOBJ old = *slot;
  // Selecting the current object again must not change its count, since the DC holds just one
  // reference for its current state.
  if (old == obj) return old;
  Ref(obj);
  *slot = obj;
  // The caller gets the old handle back to reselect; it stays valid until then unless deleted.
  Object* prev = LookupAny(old);
  if (prev && prev->selections > 0) --prev->selections;
  if (prev && prev->selections == 0 && prev->deletePending && !prev->stock) {
    FreeObject(old);
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->s.pen;
    case OBJ_BRUSH: return dc->s.brush;
    case OBJ_FONT: return dc->s.font;
    case OBJ_BITMAP: return dc->type == DcType::Memory ? dc->s.bitmap : nullptr;
    default: return nullptr;
  }
}

// While a DC or a saved state holds the object, only the flag is set: the handle keeps resolving,
// SelectObject refuses it, and the last release frees it. DCs, cursors and icons are not deleted
// through here.
BOOL DeleteObject(HGDIOBJ obj) {
  Object* o = LookupAny(obj);
  if (!o || o->kind == Kind::Dc || o->kind == Kind::Cursor || o->kind == Kind::Icon) return FALSE;
  if (o->stock) return TRUE;
  if (o->selections > 0) {
    o->deletePending = true;
    return TRUE;
  }
  FreeObject(obj);
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  MakeStock();
  if (index < 0 || index >= (int)(sizeof g_stock / sizeof g_stock[0])) return nullptr;
  return g_stock[index];
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
  Object* o = LookupAny(obj);
  if (!o || size < 0) return 0;
  switch (o->kind) {
    case Kind::Bitmap: {
      Bitmap* bm = static_cast<Bitmap*>(o);
      BITMAP b{};
      b.bmWidth = bm->view.width;
      b.bmHeight = bm->view.height;
      b.bmPlanes = 1;
      b.bmBitsPixel = (WORD)bm->bitsPixel;
      // DIB rows are padded to 4 bytes, other bitmaps' to 2. Five pixels at 8 bits give 8 for a
      // DIB section and 6 otherwise.
      b.bmWidthBytes = bm->dibSection ? ((bm->view.width * bm->bitsPixel + 31) / 32) * 4
                                      : ((bm->view.width * bm->bitsPixel + 15) / 16) * 2;
      b.bmBits = bm->dibSection ? bm->bits : nullptr;
      // A null buffer asks for the size needed. For a DIB section that is the larger structure,
      // though a buffer with room only for BITMAP is also accepted further down.
      if (!out) return bm->dibSection ? (int)sizeof(DIBSECTION) : (int)sizeof(BITMAP);
      if (bm->dibSection && size >= (int)sizeof(DIBSECTION)) {
        DIBSECTION ds{};
        ds.dsBm = b;
        ds.dsBmih = bm->dib;
        std::memcpy(ds.dsBitfields, bm->masks, sizeof ds.dsBitfields);
        std::memcpy(out, &ds, sizeof ds);
        return (int)sizeof ds;
      }
      if (size < (int)sizeof(BITMAP)) return 0;
      std::memcpy(out, &b, sizeof b);
      return (int)sizeof b;
    }
    case Kind::Font: {
      if (!out) return (int)sizeof(LOGFONTA);
      if (size < (int)sizeof(LOGFONTA)) return 0;
      std::memcpy(out, &static_cast<Font*>(o)->log, sizeof(LOGFONTA));
      return (int)sizeof(LOGFONTA);
    }
    case Kind::Pen: {
      if (!out) return (int)sizeof(LOGPEN);
      if (size < (int)sizeof(LOGPEN)) return 0;
      Pen* p = static_cast<Pen*>(o);
      LOGPEN lp{(UINT)p->style, POINT{p->width, 0}, ToColorRef(p->rgb)};
      std::memcpy(out, &lp, sizeof lp);
      return (int)sizeof lp;
    }
    case Kind::Brush: {
      if (!out) return (int)sizeof(LOGBRUSH);
      if (size < (int)sizeof(LOGBRUSH)) return 0;
      Brush* b = static_cast<Brush*>(o);
      LOGBRUSH lb{(UINT)(b->null ? BS_NULL : BS_SOLID), ToColorRef(b->rgb), 0};
      std::memcpy(out, &lb, sizeof lb);
      return (int)sizeof lb;
    }
    default: return 0;
  }
}

DWORD GetObjectType(HGDIOBJ obj) {
  Object* o = LookupAny(obj);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Dc: return static_cast<Dc*>(o)->type == DcType::Memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
  }
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->s.origin;
  dc->s.origin = POINT{Coord(x), Coord(y)};
  return TRUE;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return 0;
  // Logical coordinates become device pixels by adding the origin. Both terms are held to 2^27, so
  // a sum stays within 2^28 and cannot overflow an int.
  RECT r{Coord(left) + dc->s.origin.x, Coord(top) + dc->s.origin.y, Coord(right) + dc->s.origin.x,
         Coord(bottom) + dc->s.origin.y};
  if (dc->s.hasClip) {
    if (dc->s.clip.left > r.left) r.left = dc->s.clip.left;
    if (dc->s.clip.top > r.top) r.top = dc->s.clip.top;
    if (dc->s.clip.right < r.right) r.right = dc->s.clip.right;
    if (dc->s.clip.bottom < r.bottom) r.bottom = dc->s.clip.bottom;
  }
  // Rectangles that do not meet collapse to an empty one, never to crossed edges. The clip stays
  // on, so nothing is drawn until it is replaced or restored.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  dc->s.hasClip = true;
  dc->s.clip = r;
  return (r.left == r.right || r.top == r.bottom) ? 1 : 2;  // empty or simple region
}

// The returned depth is the level RestoreDC accepts. The copy takes its own references: a pen
// selected once and then saved counts two. An open path is not part of the saved state. Nesting
// stops at 64 levels with 0 returned.
int SaveDC(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || dc->saved.size() >= 64) return 0;
  dc->saved.push_back(dc->s);
  RefState(dc->s);
  return (int)dc->saved.size();
}

BOOL RestoreDC(HDC hdc, int saved) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  int n = (int)dc->saved.size();
  // Negative values count back from the newest level. With three saved, -1 gives level 3 and -3
  // gives level 1; -4 gives 0 and is refused, as is 0 itself.
  int level = saved < 0 ? n + 1 + saved : saved;
  if (level < 1 || level > n) return FALSE;
  // Levels above the wanted one are discarded unrestored, and each gives back its references.
  while ((int)dc->saved.size() > level) {
    UnrefState(dc->saved.back());
    dc->saved.pop_back();
  }
  DcState st = dc->saved.back();
  dc->saved.pop_back();
  // Releasing the current state first is harmless to objects it shares with the restored one,
  // because the saved copy still holds its own count on them.
  UnrefState(dc->s);
  dc->s = st;  // its references move from the stack to the DC
  return TRUE;
}

BOOL GdiFlush() { return TRUE; }

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto p = std::make_unique<Pen>();
  // Every style but PS_NULL is drawn as solid.
  p->style = style == PS_NULL ? PS_NULL : PS_SOLID;
  p->width = width < 1 ? 1 : width;
  p->rgb = FromColorRef(colour);
  return (HPEN)AddObject(std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_unique<Brush>();
  b->rgb = FromColorRef(colour);
  return (HBRUSH)AddObject(std::move(b));
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return CLR_INVALID;
  // The state holds 0x00RRGGBB, so colours are swapped in both directions: a caller's 0x000000FF,
  // red, is stored as 0x00FF0000 and handed back as 0x000000FF. The top byte is dropped on the way
  // in.
  COLORREF old = ToColorRef(dc->s.textRgb);
  dc->s.textRgb = FromColorRef(colour);
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  return dc ? ToColorRef(dc->s.textRgb) : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = ToColorRef(dc->s.bkRgb);
  dc->s.bkRgb = FromColorRef(colour);
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  return dc ? ToColorRef(dc->s.bkRgb) : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
  Dc* dc = GetDcObj(hdc);
  // Zero is the failure result, and unknown modes leave the current one in place.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->s.bkMode;
  dc->s.bkMode = mode;
  return old;
}
int GetBkMode(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  return dc ? dc->s.bkMode : 0;
}
int SetStretchBltMode(HDC hdc, int mode) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->s.stretchMode;
  dc->s.stretchMode = mode;
  return old;
}
