// The battle's backdrops behind the stage: the shared base (fade with the scene's brightness,
// blend presets, device state kept around the draw, depth cleared after it), the star field
// and the sky.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "media/d3dmath.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"

struct IDDSurface;
class IImageRef;
class IQuadList2D;

// The blend presets: six render states each (source and destination blend, z write, z test,
// colour key, alpha blending).
enum : DWORD {
  BACKDROP_OPAQUE = 0,
  BACKDROP_KEYED = 1,
  BACKDROP_ADDITIVE = 2,
  BACKDROP_DARKEN = 3,
  BACKDROP_ALPHA = 4,
  BACKDROP_PRESET_COUNT = 5,
  BACKDROP_PRESET_NONE = 5,
};
extern const DWORD g_BackdropPresetStates[6];
extern const DWORD g_BackdropPresets[BACKDROP_PRESET_COUNT][6];

class IBackdrop : public IObject {
 public:
  IBackdrop() = default;
  ~IBackdrop() override { Close(); }

  BOOL Free() override;   // unready, no preset known
  BOOL Reset() override;  // the fade quad goes
  virtual void DrawScene() = 0;
  virtual void Update(DWORD dtMs) = 0;
  // level: the scene's brightness, 0 draws nothing, 255 full.
  virtual void Draw(int level);

  void SetFadeLevel(DWORD level);
  void SetBlendPreset(DWORD preset);
  void ApplyBlendPreset(DWORD preset);
  // The battle hides the backdrop without freeing it.
  void SetShown(BOOL on) { enabled = on ? 1 : 0; }
  BOOL IsShown() const { return enabled; }

  DWORD ready = 0;
  DWORD fadeLevel = 0;
  IQuadList2D* fadeQuad = nullptr;
  DWORD blendPreset = BACKDROP_PRESET_NONE;
  DWORD enabled = 1;
};

struct StarRecord {
  DWORD alive;
  DWORD hidePending;  // its quad must still be hidden
  float lifetime;
  float age;
  float endDistance;
  float radius;
  Vec3 position;  // in the field's frame
  Vec3 turn;      // angles given at birth
  Vec3 screen;    // pixel x, y and depth of the last draw
  DWORD colour;
  float size;
  int picture;  // 0..4
};

// Stars stream from the field's centre along its axis, shrinking and fading as they go.
class IStarBackdrop : public IBackdrop {
 public:
  IStarBackdrop();
  ~IStarBackdrop() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  void DrawScene() override;
  void Update(DWORD dtMs) override;

  // eye: the field's centre; rotation: angles about x, y and z in radians.
  BOOL Create(Vec3 eye, Vec3 rotation);
  void InitStar(StarRecord* star);
  void SetEye(const Vec3* eye);
  void SetRotation(const Vec3* angles);

  int starCount = 0;
  Vec3 eye, rotation, drift, driftFrom, driftBy;
  DWORD driftTimer = 0;
  DWORD driftDuration = 0;
  IImageRef* image = nullptr;
  IQuadList2D* quads = nullptr;
  StarRecord* stars = nullptr;
  float spawnMs = 0.0f;
  RECT cells[5] = {};
  D3DMATRIX eyeMatrix;
  D3DMATRIX rotationMatrix;
  DWORD threeD = 0;  // the battle's real-time rendering when created
};

// The ten glowing pictures over the sky on the Direct3D path.
struct SkyPicture {
  int texture, half;
  float width, height;
  float posX, posY;
  float pivotX, pivotY;
  float angleDegrees;
};
extern const SkyPicture g_SkyPictures[10];
extern const char* const g_SkyTextures[5];

// Two stacked bitmaps scrolled over the screen, or a background texture panned with the
// camera's turn under ten pictures that glow up and fade in turn.
class ISkyBackdrop : public IBackdrop {
 public:
  ISkyBackdrop();
  ~ISkyBackdrop() override { Close(); }

  BOOL Free() override;
  BOOL Reset() override;
  void Destroy() override { delete this; }
  void DrawScene() override;
  void Update(DWORD dtMs) override;
  void Draw(int level) override;

  // yaw and pitch in radians: the stage camera round the target.
  BOOL Create(DWORD threeD, Vec3 target, float yaw, float pitch, float distance);
  void SetScroll(int x, int y);
  void SetQuadLevel(int picture, int level);
  void Blit2D(IDDSurface* dest);
  // While set, Update pans the sky with the camera.
  void SetFollowCamera(BOOL on) { follow = on ? 1 : 0; }

  DWORD threeD = 0;
  Vec3 reference;
  Vec3 lastDirection;
  DWORD follow = 1;
  int scrollX = 0, scrollY = 0;
  RECT dest1 = {}, src1 = {}, dest2 = {}, src2 = {};
  IDDSurface* workSurface = nullptr;
  int state[10];
  DWORD timer[10] = {};
  DWORD duration[10] = {};
  DWORD level[10] = {};
  Vec3 corners[40];
  float offsets[10][2] = {};
  IQuadList2D* background = nullptr;
  IQuadList2D* pictureLists[5] = {};
  IImageRef* images[2] = {};
  IImageRef* textures[5] = {};
};
