// Numbers on the battle screen: a number of up to four digits at a world point (order numbers),
// the rising damage popup that wraps one (or the miss mark), and the hit count display.
#pragma once

#include "core/object.h"
#include "media/d3dmath.h"
#include "platform/sys/types.h"
#include "ui/gadget.h"

struct IDDSurface;
class IImageRef;
class IImageGadget;
class IQuadList2D;

// Up to four digits of the system picture's number strip, centred on the projection of the
// position and raised by the scale (64 pixels per unit).
class INumberGadget : public IGadget3D {
 public:
  INumberGadget();  // the mode of the battle's real-time rendering
  explicit INumberGadget(DWORD threeD);
  ~INumberGadget() override { Close(); }

  BOOL Free() override;   // no digits, every quad hidden
  BOOL Reset() override;  // destroys quads and picture
  void Destroy() override { delete this; }
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;
  BOOL SetPos(const Vec3* p) override;  // lays the digits out at once

  void Init(DWORD threeD);
  // Row 0, 1 or 2 of the strip; 0 with the gadget freed.
  BOOL Create(int value, const Vec3* at, float scale, int row);
  // Projects the position again when forced or when the camera moved since the last layout.
  void Layout(BOOL force);

  DWORD threeD = 0;
  D3DMATRIX cachedView{};
  Vec3 cachedEye{0.0f, 0.0f, 0.0f};
  DWORD digitCount = 0;
  IImageRef* picture = nullptr;
  IQuadList2D* quads = nullptr;
  int screenX[4] = {};
  int sourceX[4] = {};
  int screenY = 0;
  int sourceY = 0;
  float yOffset = 0.0f;
};

// A number or the miss mark rising over a point for a fixed life, then killing itself.
class IPopupGadget : public IGadget3D {
 public:
  IPopupGadget();
  explicit IPopupGadget(DWORD threeD);
  ~IPopupGadget() override { Close(); }

  BOOL Free() override;  // destroys both children, life 0
  void Destroy() override { delete this; }
  void Update(DWORD ms) override;
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;
  BOOL SetPos(const Vec3* p) override;

  void Init(DWORD threeD);
  BOOL CreateNumber(const Vec3* at, int value, float scale, int row, DWORD lifeMs);
  BOOL CreateImage(const Vec3* at, float height, DWORD lifeMs);
  void Start(const Vec3* at, DWORD lifeMs);

  DWORD threeD = 0;
  INumberGadget* number = nullptr;
  IImageGadget* image = nullptr;
  DWORD life = 0;
  Vec3 target{0.0f, 0.0f, 0.0f};
};

// One number of the hit display.
struct HitEntry {
  int digitCount;
  int digits[3];  // most significant first; 10 marks an unused slot
  int digitX[3];
  int anchorX;    // right end of the digits, left edge of the word picture
  int y;
  DWORD flags;    // HIT_LANDED, HIT_EXPIRES
  float yFloat;
  DWORD timer;    // ms since landing
};

enum : DWORD {
  HIT_LANDED = 0x1,
  HIT_EXPIRES = 0x2,  // removed 500 ms after landing
};

// The combo count in the upper right: large digits and the word picture of bmp\hit, dropping
// into place; a landing number replaces the older ones.
class IHitGadget : public IShowGadget {
 public:
  IHitGadget();
  ~IHitGadget() override { Close(); }

  BOOL Free() override;   // deletes every entry
  BOOL Reset() override;  // also the list's storage and the picture
  void Destroy() override { delete this; }
  void Update(DWORD ms) override;
  void Draw2D(IDDSurface* target) override;

  // 0 when the picture cannot be loaded or memory runs out.
  BOOL AddNumber(int value, BOOL keep);

  IImageRef* picture = nullptr;
  PtrArray entries;  // HitEntry pointers, deleted by the release callback

  static void ReleaseEntry(PtrElem element, PtrArray* array);
};

// Cell widths of the hit digits 0 to 9 and of the unused slot, and the left shifts of each.
extern const int g_HitDigitWidths[11];
extern const int g_HitDigitAdjust[11];
