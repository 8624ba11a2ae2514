// In-game framed windows: a border of 20 x 24 tiles from the shared frame bitmap over a frozen,
// darkened copy of the screen beneath, drawn each frame after the mode's 2D pass; and the
// shadowed text used by overlays, maps and menus.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"

struct IDDSurface;
struct IFrame;

#define FRAME_SLOT_COUNT 10
#define FRAME_TILE_WIDTH 20
#define FRAME_TILE_HEIGHT 24

enum : DWORD {
  FRAME_SHOWN = 0x1,
  FRAME_HIDDEN = 0x2,  // a shown frame with this bit is not drawn either; its handler still runs
};

// Paints the frame's contents after the frame itself; its result is ignored.
typedef int (*FrameHandler)(IFrame* frame, IDDSurface* target, DWORD dt, void* context);

// A plain record: owners embed it (a list menu begins with one) or allocate it with new.
struct IFrame {
  IFrame** slot;          // its entry in g_FrameSlots, null while not registered
  FrameHandler handler;
  void* context;
  IDDSurface* interior;   // cached darkened interior, null until built
  DWORD flags;
  LONG x, y;              // top-left corner, pixels
  LONG width, height;     // size in tiles inside the border
  DWORD colour;           // interior colour XOR 0xffffff; 0 means no interior

  IFrame();
  ~IFrame();
  IFrame(const IFrame&) = delete;
  IFrame& operator=(const IFrame&) = delete;

  // Takes the lowest free slot; 0 and nothing changed when all ten are taken.
  BOOL Register(LONG x, LONG y, LONG width, LONG height);
  void SetColor(COLORREF colour);
  void SetHandler(FrameHandler handler, void* context);
  // Shows or hides, dropping the cached interior so it is captured again at the next draw.
  void SetShown(BOOL on);
  BOOL IsShown() const { return (flags & FRAME_SHOWN) != 0; }
  HRESULT Paint(IDDSurface* target, DWORD dt);
  HRESULT Draw(IDDSurface* target);

  // Paints every registered frame in slot order on the back buffer.
  static void DrawAll(DWORD dt);
  static void Delete(IFrame* frame);
  static IFrame* DeletingDtor(IFrame* frame, unsigned flags);
  static IDDSurface* GetSharedBitmap();
  static void SkipInteriorsOnce();
};

extern IFrame* g_FrameSlots[FRAME_SLOT_COUNT];
extern IDDSurface* g_FrameBitmap;
extern BOOL g_FrameSkipInteriors;

// The font template of all in-game text; users copy it and set their own height (and weight
// 700 for bold).
extern LOGFONTA g_TextFont;

// printf-style text drawn twice: in 0x101010 two pixels right and down, then in its colour.
// Data text goes through "%s", never as the format. Returns the surface's font release result.
HRESULT DrawShadowText(LONG x, LONG y, IDDSurface* surface, const LOGFONTA* font, LONG height,
                       COLORREF colour, const char* format, ...);
