// DirectDraw 7 of our own: display modes emulated on the host, surfaces in CPU memory with a real
// pitch, blits, colour keys, clippers, palettes, GDI device contexts over surface memory and the
// lost-surface model. Declarations are ours; the values the game compares against are kept.
#pragma once

#include "platform/sys/hresult.h"
#include "platform/sys/pixels.h"
#include "platform/sys/types.h"

struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
struct IDirectDrawPalette;
typedef IDirectDraw7* LPDIRECTDRAW7;
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

// ---- records ----

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
  DWORD dwSize;  // sizeof(DDPIXELFORMAT)
  DWORD dwFlags;  // DDPF_
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
    DWORD dwAlphaBitDepth;
    DWORD dwLuminanceBitCount;
    DWORD dwBumpBitCount;
  };
  union {
    DWORD dwRBitMask;
    DWORD dwZBitMask;
    DWORD dwLuminanceBitMask;
    DWORD dwBumpDuBitMask;
  };
  union {
    DWORD dwGBitMask;
    DWORD dwStencilBitMask;
    DWORD dwBumpDvBitMask;
  };
  union {
    DWORD dwBBitMask;
    DWORD dwBumpLuminanceBitMask;
  };
  union {
    DWORD dwRGBAlphaBitMask;
    DWORD dwLuminanceAlphaBitMask;
    DWORD dwRGBZBitMask;
  };
};
typedef DDPIXELFORMAT* LPDDPIXELFORMAT;

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};
typedef DDSCAPS2* LPDDSCAPS2;

struct DDSURFACEDESC2 {
  DWORD dwSize;  // sizeof(DDSURFACEDESC2)
  DWORD dwFlags;  // DDSD_: which fields are valid
  DWORD dwHeight;
  DWORD dwWidth;
  union {
    LONG lPitch;
    DWORD dwLinearSize;
  };
  union {
    DWORD dwBackBufferCount;
    DWORD dwDepth;
  };
  union {
    DWORD dwMipMapCount;
    DWORD dwRefreshRate;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  void* lpSurface;  // set by Lock
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};
typedef DDSURFACEDESC2* LPDDSURFACEDESC2;

struct DDBLTFX {
  DWORD dwSize;  // sizeof(DDBLTFX) (100)
  DWORD dwDDFX;  // DDBLTFX_ effects
  DWORD dwROP;
  DWORD dwDDROP;
  DWORD dwRotationAngle;
  DWORD dwZBufferOpCode;
  DWORD dwZBufferLow;
  DWORD dwZBufferHigh;
  DWORD dwZBufferBaseDest;
  DWORD dwZDestConstBitDepth;
  DWORD dwZDestConst;
  DWORD dwZSrcConstBitDepth;
  DWORD dwZSrcConst;
  DWORD dwAlphaEdgeBlendBitDepth;
  DWORD dwAlphaEdgeBlend;
  DWORD dwReserved;
  DWORD dwAlphaDestConstBitDepth;
  DWORD dwAlphaDestConst;
  DWORD dwAlphaSrcConstBitDepth;
  DWORD dwAlphaSrcConst;  // the game's software blenders read it as the opacity 0..255
  union {
    DWORD dwFillColor;  // raw pixel value of DDBLT_COLORFILL
    DWORD dwFillDepth;  // raw depth value of DDBLT_DEPTHFILL
    DWORD dwFillPixel;
  };
  DDCOLORKEY ddckDestColorkey;  // DDBLT_KEYDESTOVERRIDE
  DDCOLORKEY ddckSrcColorkey;   // DDBLT_KEYSRCOVERRIDE
};
static_assert(sizeof(DDBLTFX) == 100, "DDBLTFX is 100 bytes");
typedef DDBLTFX* LPDDBLTFX;

// Capabilities of one driver layer. 380 bytes; callers set dwSize to 380.
struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;       // DDCAPS_
  DWORD dwCaps2;      // DDCAPS2_
  DWORD dwCKeyCaps;   // DDCKEYCAPS_
  DWORD dwFXCaps;     // DDFXCAPS_
  DWORD dwFXAlphaCaps;
  DWORD dwPalCaps;    // DDPCAPS_
  DWORD dwSVCaps;
  DWORD dwAlphaBltConstBitDepths;
  DWORD dwAlphaBltPixelBitDepths;
  DWORD dwAlphaBltSurfaceBitDepths;
  DWORD dwAlphaOverlayConstBitDepths;
  DWORD dwAlphaOverlayPixelBitDepths;
  DWORD dwAlphaOverlaySurfaceBitDepths;
  DWORD dwZBufferBitDepths;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DWORD dwMaxVisibleOverlays;
  DWORD dwCurrVisibleOverlays;
  DWORD dwNumFourCCCodes;
  DWORD dwAlignBoundarySrc;
  DWORD dwAlignSizeSrc;
  DWORD dwAlignBoundaryDest;
  DWORD dwAlignSizeDest;
  DWORD dwAlignStrideAlign;
  DWORD dwRops[8];
  DWORD dwReservedCaps;  // legacy caps word
  DWORD dwMinOverlayStretch;
  DWORD dwMaxOverlayStretch;
  DWORD dwMinLiveVideoStretch;
  DWORD dwMaxLiveVideoStretch;
  DWORD dwMinHwCodecStretch;
  DWORD dwMaxHwCodecStretch;
  DWORD dwReserved1;
  DWORD dwReserved2;
  DWORD dwReserved3;
  DWORD dwSVBCaps;
  DWORD dwSVBCKeyCaps;
  DWORD dwSVBFXCaps;
  DWORD dwSVBRops[8];
  DWORD dwVSBCaps;
  DWORD dwVSBCKeyCaps;
  DWORD dwVSBFXCaps;
  DWORD dwVSBRops[8];
  DWORD dwSSBCaps;
  DWORD dwSSBCKeyCaps;
  DWORD dwSSBFXCaps;
  DWORD dwSSBRops[8];
  DWORD dwMaxVideoPorts;
  DWORD dwCurrVideoPorts;
  DWORD dwSVBCaps2;
  DWORD dwNLVBCaps;
  DWORD dwNLVBCaps2;
  DWORD dwNLVBCKeyCaps;
  DWORD dwNLVBFXCaps;
  DWORD dwNLVBRops[8];
  DDSCAPS2 ddsCaps;  // surface caps the driver offers
};
static_assert(sizeof(DDCAPS) == 380, "DDCAPS is 380 bytes");
typedef DDCAPS* LPDDCAPS;

#define MAX_DDDEVICEID_STRING 512
struct DDDEVICEIDENTIFIER2 {
  char szDriver[MAX_DDDEVICEID_STRING];
  char szDescription[MAX_DDDEVICEID_STRING];
  LARGE_INTEGER liDriverVersion;  // four 16-bit parts, most significant first
  DWORD dwVendorId;
  DWORD dwDeviceId;
  DWORD dwSubSysId;
  DWORD dwRevision;
  GUID guidDeviceIdentifier;
  DWORD dwWHQLLevel;
};
typedef DDDEVICEIDENTIFIER2* LPDDDEVICEIDENTIFIER2;

#ifndef QN_PALETTEENTRY_DEFINED
#define QN_PALETTEENTRY_DEFINED
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
typedef PALETTEENTRY* LPPALETTEENTRY;
#endif

// A clip list: a header followed by nCount rectangles.
#ifndef QN_RGNDATA_DEFINED
#define QN_RGNDATA_DEFINED
#define RDH_RECTANGLES 1
struct RGNDATAHEADER {
  DWORD dwSize;  // 32
  DWORD iType;   // RDH_RECTANGLES
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];  // nCount RECTs follow the header
};
typedef RGNDATA* LPRGNDATA;
#endif

// ---- flags ----

// DDSURFACEDESC2.dwFlags
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_ZBUFFERBITDEPTH 0x00000040u
#define DDSD_ALPHABITDEPTH 0x00000080u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_CKDESTOVERLAY 0x00002000u
#define DDSD_CKDESTBLT 0x00004000u
#define DDSD_CKSRCOVERLAY 0x00008000u
#define DDSD_CKSRCBLT 0x00010000u
#define DDSD_MIPMAPCOUNT 0x00020000u
#define DDSD_REFRESHRATE 0x00040000u
#define DDSD_LINEARSIZE 0x00080000u
#define DDSD_TEXTURESTAGE 0x00100000u
#define DDSD_ALL 0x001FF9EEu

// DDSCAPS2.dwCaps
#define DDSCAPS_ALPHA 0x00000002u
#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_FRONTBUFFER 0x00000020u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_OVERLAY 0x00000080u
#define DDSCAPS_PALETTE 0x00000100u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
#define DDSCAPS_TEXTURE 0x00001000u
#define DDSCAPS_3DDEVICE 0x00002000u
#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_VISIBLE 0x00008000u
#define DDSCAPS_WRITEONLY 0x00010000u
#define DDSCAPS_ZBUFFER 0x00020000u
#define DDSCAPS_OWNDC 0x00040000u
#define DDSCAPS_MIPMAP 0x00400000u
#define DDSCAPS_ALLOCONLOAD 0x04000000u
#define DDSCAPS_LOCALVIDMEM 0x10000000u
#define DDSCAPS_NONLOCALVIDMEM 0x08000000u
// DDSCAPS2.dwCaps2
#define DDSCAPS2_HARDWAREDEINTERLACE 0x00000000u
#define DDSCAPS2_HINTDYNAMIC 0x00000004u
#define DDSCAPS2_HINTSTATIC 0x00000008u
#define DDSCAPS2_TEXTUREMANAGE 0x00000010u
#define DDSCAPS2_OPAQUE 0x00000080u
#define DDSCAPS2_HINTANTIALIASING 0x00000100u
#define DDSCAPS2_D3DTEXTUREMANAGE 0x00020000u

// DDPIXELFORMAT.dwFlags
#define DDPF_ALPHAPIXELS 0x00000001u
#define DDPF_ALPHA 0x00000002u
#define DDPF_FOURCC 0x00000004u
#define DDPF_PALETTEINDEXED4 0x00000008u
#define DDPF_PALETTEINDEXED8 0x00000020u
#define DDPF_RGB 0x00000040u
#define DDPF_ZBUFFER 0x00000400u
#define DDPF_PALETTEINDEXED1 0x00000800u
#define DDPF_PALETTEINDEXED2 0x00001000u
#define DDPF_STENCILBUFFER 0x00004000u
#define DDPF_LUMINANCE 0x00020000u
#define DDPF_BUMPLUMINANCE 0x00040000u
#define DDPF_BUMPDUDV 0x00080000u

// Blt flags
#define DDBLT_ALPHADEST 0x00000001u
#define DDBLT_ALPHASRC 0x00000100u
#define DDBLT_ASYNC 0x00000200u
#define DDBLT_COLORFILL 0x00000400u
#define DDBLT_DDFX 0x00000800u
#define DDBLT_DDROPS 0x00001000u
#define DDBLT_KEYDEST 0x00002000u
#define DDBLT_KEYDESTOVERRIDE 0x00004000u
#define DDBLT_KEYSRC 0x00008000u
#define DDBLT_KEYSRCOVERRIDE 0x00010000u
#define DDBLT_ROP 0x00020000u
#define DDBLT_ROTATIONANGLE 0x00040000u
#define DDBLT_ZBUFFER 0x00080000u
#define DDBLT_WAIT 0x01000000u
#define DDBLT_DEPTHFILL 0x02000000u
#define DDBLT_DONOTWAIT 0x08000000u

// BltFast flags
#define DDBLTFAST_NOCOLORKEY 0x00000000u
#define DDBLTFAST_SRCCOLORKEY 0x00000001u
#define DDBLTFAST_DESTCOLORKEY 0x00000002u
#define DDBLTFAST_WAIT 0x00000010u
#define DDBLTFAST_DONOTWAIT 0x00000020u

// DDBLTFX.dwDDFX
#define DDBLTFX_ARITHSTRETCHY 0x00000001u
#define DDBLTFX_MIRRORLEFTRIGHT 0x00000002u
#define DDBLTFX_MIRRORUPDOWN 0x00000004u
#define DDBLTFX_NOTEARING 0x00000008u

// Colour keys
#define DDCKEY_COLORSPACE 0x00000001u
#define DDCKEY_DESTBLT 0x00000002u
#define DDCKEY_DESTOVERLAY 0x00000004u
#define DDCKEY_SRCBLT 0x00000008u
#define DDCKEY_SRCOVERLAY 0x00000010u

// Lock
#define DDLOCK_SURFACEMEMORYPTR 0x00000000u
#define DDLOCK_WAIT 0x00000001u
#define DDLOCK_EVENT 0x00000002u
#define DDLOCK_READONLY 0x00000010u
#define DDLOCK_WRITEONLY 0x00000020u
#define DDLOCK_NOSYSLOCK 0x00000800u
#define DDLOCK_DISCARDCONTENTS 0x00002000u
#define DDLOCK_DONOTWAIT 0x00004000u

// Cooperative levels
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
#define DDSCL_NORMAL 0x00000008u
#define DDSCL_EXCLUSIVE 0x00000010u
#define DDSCL_ALLOWMODEX 0x00000040u
#define DDSCL_SETFOCUSWINDOW 0x00000080u
#define DDSCL_SETDEVICEWINDOW 0x00000100u
#define DDSCL_CREATEDEVICEWINDOW 0x00000200u
#define DDSCL_MULTITHREADED 0x00000400u
#define DDSCL_FPUSETUP 0x00000800u
#define DDSCL_FPUPRESERVE 0x00001000u

// Flip
#define DDFLIP_WAIT 0x00000001u
#define DDFLIP_EVEN 0x00000002u
#define DDFLIP_ODD 0x00000004u
#define DDFLIP_NOVSYNC 0x00000008u
#define DDFLIP_DONOTWAIT 0x00000020u

// GetBltStatus / GetFlipStatus
#define DDGBS_CANBLT 0x00000001u
#define DDGBS_ISBLTDONE 0x00000002u
#define DDGFS_CANFLIP 0x00000001u
#define DDGFS_ISFLIPDONE 0x00000002u

// Palettes
#define DDPCAPS_4BIT 0x00000001u
#define DDPCAPS_8BITENTRIES 0x00000002u
#define DDPCAPS_8BIT 0x00000004u
#define DDPCAPS_PRIMARYSURFACE 0x00000010u
#define DDPCAPS_ALLOW256 0x00000040u

// Driver and device caps (DDCAPS.dwCaps, dwCaps2, dwCKeyCaps, dwFXCaps)
#define DDCAPS_3D 0x00000001u
#define DDCAPS_BLT 0x00000040u
#define DDCAPS_BLTCOLORFILL 0x04000000u
#define DDCAPS_BLTDEPTHFILL 0x10000000u
#define DDCAPS_BLTSTRETCH 0x00000200u
#define DDCAPS_COLORKEY 0x00400000u
#define DDCAPS_CANCLIP 0x20000000u
#define DDCAPS_CANCLIPSTRETCHED 0x40000000u
#define DDCAPS_PALETTE 0x00008000u
#define DDCAPS_ZBLTS 0x00100000u
#define DDCAPS2_NOPAGELOCKREQUIRED 0x00004000u
#define DDCAPS2_CANRENDERWINDOWED 0x00080000u
#define DDCAPS2_WIDESURFACES 0x00001000u
#define DDCKEYCAPS_SRCBLT 0x00000200u
#define DDCKEYCAPS_DESTBLT 0x00000002u
#define DDFXCAPS_BLTMIRRORLEFTRIGHT 0x00000010u
#define DDFXCAPS_BLTMIRRORUPDOWN 0x00000020u
#define DDFXCAPS_BLTSTRETCHX 0x00200000u
#define DDFXCAPS_BLTSTRETCHY 0x00800000u

// EnumDisplayModes
#define DDEDM_REFRESHRATES 0x00000001u
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// DirectDrawEnumerateEx
#define DDENUM_ATTACHEDSECONDARYDEVICES 0x00000001u
#define DDENUM_DETACHEDSECONDARYDEVICES 0x00000002u
#define DDENUM_NONDISPLAYDEVICES 0x00000004u

// DirectDrawCreateEx: special driver "GUID" pointers
#define DDCREATE_HARDWAREONLY ((GUID*)(uintptr_t)1)
#define DDCREATE_EMULATIONONLY ((GUID*)(uintptr_t)2)

#define DDGDI_GETHOSTIDENTIFIER 0x00000001u

// ---- identifiers ----

extern const GUID IID_IDirectDraw7;
extern const GUID IID_IDirectDrawSurface7;
extern const GUID IID_IDirectDrawClipper;
extern const GUID IID_IDirectDrawPalette;
// The device identifier of our one display driver.
extern const GUID GUID_QuillonSoftwareDisplay;

// ---- interfaces ----

typedef HRESULT (*LPDDENUMMODESCALLBACK2)(DDSURFACEDESC2* desc, void* context);
typedef HRESULT (*LPDDENUMSURFACESCALLBACK7)(IDirectDrawSurface7* surface, DDSURFACEDESC2* desc,
                                             void* context);
typedef BOOL (*LPDDENUMCALLBACKA)(GUID* guid, char* description, char* name, void* context);
typedef BOOL (*LPDDENUMCALLBACKEXA)(GUID* guid, char* description, char* name, void* context,
                                    HMONITOR monitor);

struct IDirectDrawPalette : IUnknown {
  virtual HRESULT GetCaps(DWORD* caps) = 0;
  virtual HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* out) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD base, DWORD count, const PALETTEENTRY* in) = 0;
};

struct IDirectDrawClipper : IUnknown {
  // Copies the clip list (optionally cut by `clip`); with a null list, *size gets the bytes needed.
  virtual HRESULT GetClipList(const RECT* clip, RGNDATA* list, DWORD* size) = 0;
  virtual HRESULT GetHWnd(HWND* out) = 0;
  virtual HRESULT IsClipListChanged(BOOL* out) = 0;
  virtual HRESULT SetClipList(const RGNDATA* list, DWORD flags) = 0;
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
};

struct IDirectDrawSurface7 : IUnknown {
  virtual HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) = 0;
  virtual HRESULT Blt(RECT* dest, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags,
                      DDBLTFX* fx) = 0;
  virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect,
                          DWORD trans) = 0;
  virtual HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) = 0;
  virtual HRESULT EnumAttachedSurfaces(void* context, LPDDENUMSURFACESCALLBACK7 callback) = 0;
  virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
  virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) = 0;
  virtual HRESULT GetBltStatus(DWORD flags) = 0;
  virtual HRESULT GetCaps(DDSCAPS2* out) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** out) = 0;
  virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* out) = 0;
  virtual HRESULT GetDC(HDC* out) = 0;
  virtual HRESULT GetFlipStatus(DWORD flags) = 0;
  virtual HRESULT GetPalette(IDirectDrawPalette** out) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* out) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) = 0;
  virtual HRESULT IsLost() = 0;
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
  virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
  virtual HRESULT GetDDInterface(void** out) = 0;
};

struct IDirectDraw7 : IUnknown {
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) = 0;
  virtual HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                IUnknown* outer) = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out,
                                IUnknown* outer) = 0;
  virtual HRESULT DuplicateSurface(IDirectDrawSurface7* src, IDirectDrawSurface7** out) = 0;
  virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                   LPDDENUMMODESCALLBACK2 callback) = 0;
  virtual HRESULT FlipToGDISurface() = 0;
  virtual HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) = 0;
  virtual HRESULT GetDisplayMode(DDSURFACEDESC2* out) = 0;
  virtual HRESULT GetGDISurface(IDirectDrawSurface7** out) = 0;
  virtual HRESULT GetMonitorFrequency(DWORD* out) = 0;
  virtual HRESULT GetVerticalBlankStatus(BOOL* out) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh,
                                 DWORD flags) = 0;
  virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
  virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
  virtual HRESULT GetSurfaceFromDC(HDC dc, IDirectDrawSurface7** out) = 0;
  virtual HRESULT RestoreAllSurfaces() = 0;
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* out, DWORD flags) = 0;
};

// ---- entry points ----

// guid: null (the display), DDCREATE_EMULATIONONLY, DDCREATE_HARDWAREONLY or a driver's GUID.
HRESULT DirectDrawCreateEx(GUID* guid, void** out, REFIID iid, IUnknown* outer);
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);

// ---- our own seams (not part of the DirectDraw surface of the API) ----

namespace ddraw {

// The pixel memory of a surface: valid until the surface is released, lost or restored. Reads and
// writes need no Lock (the memory is ours); false for a lost surface or one of another kind.
bool SurfacePixels(IDirectDrawSurface7* surface, PixelView* out);
// The Z buffer attached to a surface, or null; no reference is added.
IDirectDrawSurface7* AttachedZBuffer(IDirectDrawSurface7* surface);
// Conversions between DirectDraw pixel formats and the layer's pixel kinds.
PixelKind KindOfFormat(const DDPIXELFORMAT& format);
void FormatOfKind(PixelKind kind, DDPIXELFORMAT* out);
// A description of a plain surface of the given size, layout and caps, for CreateSurface.
DDSURFACEDESC2 DescribeSurface(int width, int height, PixelKind kind, DWORD caps);

// Further interfaces that a DirectDraw object answers to in QueryInterface (the Direct3D object
// registers IID_IDirect3D7 so). The factory gets the DirectDraw object and fills *out.
typedef HRESULT (*InterfaceFactory)(IDirectDraw7* directDraw, void** out);
void RegisterInterface(const GUID& iid, InterfaceFactory factory);

// How the layer asks the window system about the clipper's window: its client rectangle in
// screen coordinates. Until a window layer registers one, a window is taken to sit at (0, 0)
// with the size of the picture blitted to it.
// Called before any copy, fill, lock, DC or flip touches surface memory, so that a renderer that
// queues its draws (the Direct3D device with several threads) can finish them first.
typedef void (*SurfaceAccessHook)();
void SetSurfaceAccessHook(SurfaceAccessHook hook);
void BeforeSurfaceAccess();

typedef bool (*ClientScreenRectQuery)(HWND window, RECT* out);
void SetClientScreenRectQuery(ClientScreenRectQuery query);

// Whether the colour-keyed copies may use the vector loops (tests and benchmarks compare both).
void SetVectorLoops(bool on);

// Test hooks.
void TestFailModeChanges(int count);      // the next `count` SetDisplayMode calls fail
void TestFailWindowedPrimaries(int count);  // the next `count` windowed primaries fail
void TestLoseSurfaces(IDirectDraw7* dd);  // loses every surface not in system memory
DWORD VideoMemoryBudget();                // bytes of the emulated video memory

}  // namespace ddraw
