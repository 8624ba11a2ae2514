// Internal classes of the DirectDraw layer: the object, surfaces, clippers and palettes.
#pragma once

#include <memory>
#include <vector>

#include "platform/ddraw/ddraw.h"

namespace ddraw {

// Keeps the DirectDraw state behind the COM-style interfaces. The DirectDraw object holds the
// display mode, the video memory count and raw pointers to its surfaces; a Surface holds shared
// pixel memory and counted references to its clipper, palette and attachments. A blit asks the
// destination's clipper which rectangles it may touch, writes into the Block, and a primary then
// passes the result to the window layer. A surface points back at its DirectDraw object without
// counting it, so Orphan must clear that pointer when the object goes. Surfaces, clippers and
// palettes start with one reference, the creator's, and delete themselves at zero.
class DirectDraw;

// Pixel memory of one surface; shared by duplicates, swapped by Flip.
struct Block {
  // Owned by the Block. A Flip moves whole Blocks between surfaces, so an address taken from one
  // surface may belong to the other afterwards.
  uint8_t* bits = nullptr;
  size_t bytes = 0;
  explicit Block(size_t n);
  ~Block();
  // Not copyable, because two Blocks with the same bits would free the memory twice; sharing goes
  // through shared_ptr instead.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

// A colour table that surfaces hold by counted reference. Its size is fixed at construction, and
// GetEntries and SetEntries reject ranges that leave it.
class Palette final : public IDirectDrawPalette {
 public:
  Palette(DWORD caps, int count) : caps_(caps), entries_(count) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetCaps(DWORD* caps) override;
  HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* out) override;
  HRESULT SetEntries(DWORD flags, DWORD base, DWORD count, const PALETTEENTRY* in) override;
  // Direct view of the table for Surface::GetDC; the reference is good only while the palette
  // lives.
  const std::vector<PALETTEENTRY>& Entries() const { return entries_; }

 private:
  ULONG refs_ = 1;
  DWORD caps_;
  std::vector<PALETTEENTRY> entries_;
};

// Supplies the area a blit may touch, from either an explicit list or a window's client rectangle.
// The two exclude each other: SetHWnd drops the list and SetClipList refuses while a window is
// set.
class Clipper final : public IDirectDrawClipper {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetClipList(const RECT* clip, RGNDATA* list, DWORD* size) override;
  HRESULT GetHWnd(HWND* out) override;
  HRESULT IsClipListChanged(BOOL* out) override;
  HRESULT SetClipList(const RGNDATA* list, DWORD flags) override;
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  // The rectangles a blit to a surface of the given size may touch, in its coordinates.
  std::vector<RECT> Rects(int surfaceWidth, int surfaceHeight) const;

 private:
  ULONG refs_ = 1;
  HWND window_ = nullptr;
  // Kept apart from list_ because an explicit list with no rectangles clips everything away, while
  // having no list means the window or the whole surface decides.
  bool hasList_ = false;
  std::vector<RECT> list_;
};

// One drawing surface. Besides the interface it carries the state for three roles: the primary
// that is shown, the implicit back buffer of a flip chain, and a plain or Z surface.
class Surface final : public IDirectDrawSurface7 {
 public:
  // Takes memory that already exists, so a duplicate can be built over the Block of another
  // surface. The pitch is in bytes and must fit that Block.
  Surface(DirectDraw* dd, int width, int height, PixelKind kind, const DDPIXELFORMAT& format,
          DDSCAPS2 caps, bool videoMemory, std::shared_ptr<Block> block, int pitch);
  ~Surface() override;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) override;
  HRESULT Blt(RECT* dest, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags,
              DDBLTFX* fx) override;
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect,
                  DWORD trans) override;
  HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) override;
  HRESULT EnumAttachedSurfaces(void* context, LPDDENUMSURFACESCALLBACK7 callback) override;
  HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;
  HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) override;
  HRESULT GetBltStatus(DWORD flags) override;
  HRESULT GetCaps(DDSCAPS2* out) override;
  HRESULT GetClipper(IDirectDrawClipper** out) override;
  HRESULT GetColorKey(DWORD flags, DDCOLORKEY* out) override;
  HRESULT GetDC(HDC* out) override;
  HRESULT GetFlipStatus(DWORD flags) override;
  HRESULT GetPalette(IDirectDrawPalette** out) override;
  HRESULT GetPixelFormat(DDPIXELFORMAT* out) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) override;
  HRESULT IsLost() override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT Restore() override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT SetPalette(IDirectDrawPalette* palette) override;
  HRESULT Unlock(RECT* rect) override;
  HRESULT GetDDInterface(void** out) override;

  PixelView View() const;
  // True while the surface has its DirectDraw object and is not lost, the two conditions drawing
  // depends on.
  bool Usable() const { return dd_ && !lost_; }
  // State the object changes.
  void Lose() { if (videoMemory_ || primary_) lost_ = true; }
  void Orphan();  // the DirectDraw object is gone
  void AttachBackBuffer(Surface* back);
  Surface* ZBuffer() const;
  PixelKind Kind() const { return kind_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool VideoMemory() const { return videoMemory_; }
  // Size of the whole Block, row padding included; 0 without memory. Duplicates report the same
  // shared bytes.
  size_t Bytes() const { return block_ ? block_->bytes : 0; }
  // Hands out a further owner of the memory, so the pixels outlive this surface if the receiver
  // keeps it.
  std::shared_ptr<Block> SharedBlock() const { return block_; }
  const DDPIXELFORMAT& Format() const { return format_; }
  const DDSCAPS2& Caps() const { return caps_; }
  int Pitch() const { return pitch_; }
  // Set for the surface whose contents reach the screen; Blt, Flip, Lock and GetDC treat it
  // specially.
  bool primary_ = false;
  bool implicit_ = false;   // the back buffer of a flip chain
  Surface* front_ = nullptr;  // for the implicit back buffer: its front (not counted)

 private:
  friend class DirectDraw;
  HRESULT Busy() const;
  void SyncFromPresented();
  void PresentRect(const RECT& r);
  HRESULT FillRaw(const RECT& r, DWORD value);
  DWORD KeyMask() const;

  ULONG refs_ = 1;
  // Not counted; null once the DirectDraw object is gone, which is why the methods test it first.
  DirectDraw* dd_;
  int width_, height_;
  PixelKind kind_;
  DDPIXELFORMAT format_;
  DDSCAPS2 caps_;
  // Decides, together with primary_, whether Lose has an effect: a plain system memory surface
  // keeps its contents.
  bool videoMemory_;
  // May be shared with duplicates, so blits compare Blocks, not surfaces, to detect overlapping
  // memory.
  std::shared_ptr<Block> block_;
  int pitch_;
  // Set by Lose and cleared by Restore, which also zeroes the pixels.
  bool lost_ = false;
  // Number of Lock calls not yet matched by Unlock; locks may nest.
  int locks_ = 0;
  // The one device context handed out by GetDC, or null. It excludes locks, blits and flips until
  // ReleaseDC.
  HDC dc_ = nullptr;
  // A key's value counts only while its flag is set, so 0 remains usable as a key colour.
  bool hasSrcKey_ = false, hasDestKey_ = false;
  DDCOLORKEY srcKey_{}, destKey_{};
  // Counted references, released with the surface or when replaced.
  Clipper* clipper_ = nullptr;
  Palette* palette_ = nullptr;
  std::vector<Surface*> attached_;  // counted references
  RECT presented_{0, 0, 0, 0};     // the primary's rectangle last shown by the host
};

// The root object. It tracks its surfaces by raw pointer, so a surface must report its own end
// through Forget before it is deleted.
class DirectDraw final : public IDirectDraw7 {
 public:
  explicit DirectDraw(bool emulation);
  ~DirectDraw() override;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) override;
  HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                        IUnknown* outer) override;
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) override;
  HRESULT DuplicateSurface(IDirectDrawSurface7* src, IDirectDrawSurface7** out) override;
  HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                           LPDDENUMMODESCALLBACK2 callback) override;
  HRESULT FlipToGDISurface() override;
  HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override;
  HRESULT GetDisplayMode(DDSURFACEDESC2* out) override;
  HRESULT GetGDISurface(IDirectDrawSurface7** out) override;
  HRESULT GetMonitorFrequency(DWORD* out) override;
  HRESULT GetVerticalBlankStatus(BOOL* out) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh,
                         DWORD flags) override;
  HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
  HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override;
  HRESULT GetSurfaceFromDC(HDC dc, IDirectDrawSurface7** out) override;
  HRESULT RestoreAllSurfaces() override;
  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* out, DWORD flags) override;

  void Forget(Surface* s);
  // Adds no reference: being listed does not keep a surface alive.
  void Adopt(Surface* s) { surfaces_.push_back(s); }
  void LoseAll();
  // Video memory accounting.
  bool Reserve(size_t bytes);
  void Unreserve(size_t bytes);
  // Clears primary_ only if it is this surface, so the end of another one leaves the current
  // primary in place.
  void PrimaryGone(Surface* s) { if (primary_ == s) primary_ = nullptr; }
  Surface* Primary() const { return primary_; }
  HWND Window() const { return window_; }
  void ModeSize(int* w, int* h, int* bits) const { *w = modeW_; *h = modeH_; *bits = modeBits_; }
  // A mode other than the desktop's is in force: the primary is the whole screen the host shows.
  bool FullScreenMode() const {
    // Any one difference is enough: with a desktop of 1920x1080 at 32 bits, 640x480 at 32 bits and
    // 1920x1080 at 16 bits both count. Setting a mode equal to the desktop's does not.
    return modeW_ != desktopW_ || modeH_ != desktopH_ || modeBits_ != desktopBits_;
  }

 private:
  HRESULT ChangeMode(int w, int h, int bits);
  void FillModeDesc(DDSURFACEDESC2* d, int w, int h, int bits) const;

  ULONG refs_ = 1;
  bool emulation_;
  HWND window_ = nullptr;
  DWORD level_ = 0;
  int desktopW_ = 0, desktopH_ = 0, desktopBits_ = 32;
  int modeW_ = 0, modeH_ = 0, modeBits_ = 32;
  // Bytes of emulated video memory in use, kept by Reserve and Unreserve.
  size_t videoUsed_ = 0;
  Surface* primary_ = nullptr;
  // Uncounted pointers, entered by Adopt.
  std::vector<Surface*> surfaces_;
};

// Pixel format of a display depth.
PixelKind DisplayKind(int bits);
// Validates a rectangle: non-empty and inside (0, 0, w, h).
bool RectInside(const RECT& r, int w, int h);
// Client rectangle of a clipper's window in screen coordinates (false when unknown).
bool ClientScreenRect(HWND window, RECT* out);

}  // namespace ddraw
