// Gadgets of the battle's stage and opening: the units' ground shadows (one object for all of
// them), the dust puff where a unit lands, and the banner that slides across at the start.
#pragma once

#include "core/object.h"
#include "media/d3dmath.h"
#include "platform/sys/types.h"
#include "ui/gadget.h"

struct IDDSurface;
class IImageRef;
class IQuadList3D;
class ISprite;

// One unit's shadow. The battle writes the shown flag (the first word) directly.
struct ShadowEntry {
  int32_t shown;
  int32_t quad;   // its quad: its index in the entry list
  int32_t shape;  // 0..3
  DWORD colour;   // 3D: 0xF0000000 | grey x 0x010101; 2D: the darkening strength up to 160
  Vec3 corners[4];
  RECT source;    // 2D: the shape's part of the shadow picture
  int32_t hotX, hotY;
  Vec3 position;  // 2D: (x, 0, z) of the unit
};

// Drawn by the battle's stage passes themselves, never through a gadget list.
class IShadowGadget : public IShowGadget {
 public:
  IShadowGadget();  // the mode of the battle's real-time rendering
  explicit IShadowGadget(DWORD threeD);
  ~IShadowGadget() override { Close(); }

  BOOL Free() override;   // empties the list, destroys the quads
  BOOL Reset() override;  // also the picture
  void Destroy() override { delete this; }
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;

  // size and strength run from 0 to 1; a null position only shows or hides.
  ShadowEntry* AddEntry(BOOL shown, int shape, const Vec3* at, float size, float strength);
  ShadowEntry* AddDefaultEntry(BOOL shown, const Vec3* at, float size, float strength) {
    return AddEntry(shown, 2, at, size, strength);
  }
  BOOL SetEntry(ShadowEntry* entry, BOOL shown, int shape, const Vec3* at, float size, float strength);
  BOOL ShowEntry(ShadowEntry* entry, BOOL shown, const Vec3* at, float size, float strength) {
    return SetEntry(entry, shown, 2, at, size, strength);
  }
  BOOL RemoveEntry(ShadowEntry* entry);
  BOOL Rebuild();

  IImageRef* picture = nullptr;
  PtrArray entries;  // ShadowEntry pointers, deleted by the release callback
  IQuadList3D* quads = nullptr;
  DWORD threeD = 0;

  static void ReleaseEntry(PtrElem element, PtrArray* array);

 private:
  BOOL EnsureQuads();
  static void WriteQuad(D3DLVERTEX* v, const ShadowEntry* e);
};

// Shape rectangles of the 2D shadow picture (shape 0 is empty).
extern const RECT g_ShadowShapes[4];

// Four smoke sprites drifting apart from where a unit landed; the first to finish ends it.
class ISmokeGadget : public IGadget3D {
 public:
  ISmokeGadget();
  ~ISmokeGadget() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  void Update(DWORD ms) override;
  void SetVisible(LONG value) override;
  BOOL SetPos(const Vec3* p) override;  // the smoke stays where it started: 0

  BOOL Start(const Vec3* at);

  ISprite* sprites[4] = {};

  static BOOL OnEnd(ISprite* sprite, DWORD overMs, DWORD_PTR context);
};

// Live smoke gadgets; a negative count reads as, and is reset to, 0.
extern int g_SmokeGadgetCount;
int SmokeGadget_Count();

// The start banner: slides in from the right, holds 200 ms, slides out to the left, then adds 1
// to its owner's counter and kills itself.
class IFightGadget : public IGadget {
 public:
  IFightGadget();
  ~IFightGadget() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  void Update(DWORD ms) override;
  void Draw2D(IDDSurface* target) override;

  // 0 when the picture cannot be loaded.
  BOOL Start(int32_t* counter);

  IImageRef* picture = nullptr;
  DWORD started = 0;
  DWORD phase = 0;
  DWORD holdMs = 0;
  float x = 0.0f;
  RECT source{};
  int32_t* counter = nullptr;
  DWORD accumulated = 0;
};
