// The lower part of the battle screen: the darkened bottom panel, the two value bars and the
// status panel of each party member (portrait, name frame, bars and the first value's digits).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"
#include "ui/gadget.h"

struct IDDSurface;
class IImageRef;
class IQuadList2D;

// The strip from the top line down to the bottom of the screen: two darkening quads in the last
// 3D layer, or a frozen copy of the screen blitted in the 2D pass.
class IPanelGadget : public IShowGadget {
 public:
  IPanelGadget();
  ~IPanelGadget() override { Close(); }

  BOOL Free() override;
  BOOL Reset() override;  // top 480, invisible
  void Destroy() override { delete this; }
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;
  void SetVisible(LONG value) override;

  BOOL Show(int top);
  void SetTop(int top);
  // Freezes the panel into a copy of the source below the top line.
  BOOL SetBackground(IDDSurface* source);

  IQuadList2D* quads = nullptr;
  IDDSurface* copy = nullptr;
  int top = 480;
  int copiedHeight = 0;  // 0: not frozen
  HBITMAP bitmap = nullptr;  // the copy's restore source

 private:
  BOOL Rebuild();
};

// A value bar of kind 0 or 1: a frame and a fill as wide as the value's share of 83 pixels.
class IGaugeGadget : public IGadget2D {
 public:
  IGaugeGadget();  // the mode of the battle's real-time rendering
  explicit IGaugeGadget(DWORD threeD);
  ~IGaugeGadget() override { Close(); }

  BOOL Free() override;
  BOOL Reset() override;
  void Destroy() override { delete this; }
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;
  BOOL SetPos(LONG nx, LONG ny) override;

  BOOL Create(LONG x, LONG y, int kind, int value, int minimum, int maximum);
  void SetValue(int value);
  void SetRange(int minimum, int maximum);
  void GetRange(int* minimum, int* maximum) const;
  // Pixels of the fill, 0 to 83.
  int FillWidth() const;

  IImageRef* picture = nullptr;
  IQuadList2D* quads = nullptr;
  int row = -1;  // kind x 24; -1 = not created
  int value = 0;
  int minimum = 0;
  int maximum = 100;
  DWORD threeD = 0;

 private:
  void Rebuild(BOOL withQuads);
};

// Digit slot of a blank digit.
constexpr int kStatusBlank = 0x7FFFFFFF;

// One party member's status panel.
class IStatusGadget : public IGadget2D {
 public:
  IStatusGadget();  // the mode of the battle's real-time rendering
  explicit IStatusGadget(DWORD threeD);
  ~IStatusGadget() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;
  void SetVisible(LONG value) override;
  BOOL SetPos(LONG nx, LONG ny) override;

  // frame: the name frame 1..8 (the race id); character 0..7.
  BOOL Create(LONG x, LONG y, const char* name, int frame, int maximum0, int maximum1, int character);
  // variant: 0 normal, 1 ailing, 2 fallen.
  BOOL LoadPortrait(BOOL enable, int variant);
  void SetValues(int value0, int value1);

  IImageRef* portrait = nullptr;  // its tag holds the variant
  IImageRef* system = nullptr;
  IGaugeGadget* gauges[2] = {};
  const char* name = nullptr;
  int character = 0;
  int frame = 0;  // 0 = not created
  int value = 0;
  int maximum = 0;
  int maximumDigits[4] = {kStatusBlank, kStatusBlank, kStatusBlank, kStatusBlank};
  int valueDigits[4] = {kStatusBlank, kStatusBlank, kStatusBlank, kStatusBlank};
  int stripRow = 112;
  IQuadList2D* portraitQuad = nullptr;
  IQuadList2D* statusQuads = nullptr;
  DWORD threeD = 0;

 private:
  int Variant() const;
};

// Portrait sizes and x offsets by character and variant, name frames by frame number (index 0
// for frame 1), picture numbers and texture rows by variant.
extern const SIZE g_PortraitSizes[8][3];
extern const int g_PortraitOffsets[8][3];
extern const RECT g_NameFrames[8];
extern const int g_PortraitNumbers[3];
extern const int g_PortraitRows[3];
