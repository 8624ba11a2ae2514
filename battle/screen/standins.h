// The backdrops of the battle stage (the star field and the sky) as the battle drives them,
// until their own screen objects are built: they accept every call and draw nothing.
#pragma once

#include "core/object.h"
#include "media/d3dmath.h"
#include "platform/sys/types.h"

class IBackdrop : public IObject {
 public:
  IBackdrop() = default;
  ~IBackdrop() override { Close(); }

  void Destroy() override { delete this; }
  virtual void Update(DWORD ms);
  // level 0 draws nothing, 255 at full strength.
  virtual void Draw(int level);
  void SetShown(BOOL on) { shown = on; }
  BOOL IsShown() const { return shown; }

  BOOL shown = 1;
};

class IStarBackdrop : public IBackdrop {
 public:
  ~IStarBackdrop() override { Close(); }
  BOOL Create(const Vec3* position, const Vec3* rotation);
};

class ISkyBackdrop : public IBackdrop {
 public:
  ~ISkyBackdrop() override { Close(); }
  BOOL Create(const Vec3* centre, BOOL threeD);
  void SetScroll(int x, int y);
  void SetFollowCamera(BOOL on) { followCamera = on; }

  int scrollX = 0, scrollY = 0;
  BOOL followCamera = 0;
};

