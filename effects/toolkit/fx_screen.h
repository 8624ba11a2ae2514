// Whole-screen pieces of the effect toolkit: the combination cut-in (portraits over a still of
// the screen), the effect movie overlay with its surface services, and the screen shatter.
#pragma once

#include <cstdint>

#include "effects/toolkit/fx_core.h"
#include "media/movie.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"

struct TaskSlot;

// ---- combination cut-in ----

#define CUTIN_CLASSES 8
#define CUTIN_TILES 8
#define CUTIN_TRAILS 4
#define CUTIN_TRAIL_UNSET -65535.0f

// A character portrait of up to 8 tiles of 256 x 256 in 4 columns and 2 rows; tile k lies in
// column k / 2 and row k % 2.
class ICutInPortrait {
 public:
  IDDSurface* tiles[CUTIN_TILES];
  float trailX[CUTIN_TRAILS];   // x of the after-images, CUTIN_TRAIL_UNSET until first placed
  DWORD trailMs[CUTIN_TRAILS];  // slide time at which each after-image last moved

  ICutInPortrait();
  ~ICutInPortrait();
  int Load(int cls);
  void Release();
  void Draw(float x, int blendPreset, float alpha);
  void SlideIn(DWORD totalMs, DWORD t, float restX, int trailPreset, float trailAlpha);
  void SlideBetween(DWORD totalMs, DWORD t, float fromX, float toX, BOOL easeIn, int blendPreset, float alpha);
};

// A 640 x 480 still of the screen with a band picture scrolled over its top and bottom.
class ICutInBackdrop {
 public:
  IDDSurface* capture;
  IDDSurface* overlay;

  ICutInBackdrop();
  ~ICutInBackdrop();
  HRESULT Capture(IDirectDrawSurface7* source, RECT* sourceRect = nullptr);
  HRESULT CaptureSurface(IDDSurface* surface);
  HRESULT CaptureBackBuffer();
  // The last presented frame: the main window's client area on the primary.
  HRESULT CaptureScreen();
  HRESULT LoadOverlay(const char* path);
  void Draw(DWORD ms);
  void Release();
};

// The main window's client area in screen coordinates, where the last frame was shown.
RECT Fx_MainClientScreenRect();

struct ComboCutInState {
  int lowerClass, higherClass;
  BOOL callPlayed;
  ICutInPortrait* lower;
  ICutInPortrait* higher;
  ICutInBackdrop* backdrop;
};
extern ComboCutInState g_ComboCutIn;

// Classes 1 to 8 at index class - 1.
extern const int g_CutInTileCount[CUTIN_CLASSES];
extern const float g_CutInRestX[2][CUTIN_CLASSES];  // [0] lower class of the pair, [1] higher
extern const char* const g_CutInCallSounds[CUTIN_CLASSES];  // null: no call

// Owns steps 0 to 3 of a combination technique; 1 for update and draw, 0 for destroy.
int Fx_ComboCutIn(EffectScript* record, UINT message, DWORD stepMs);
int Fx_CreateCutInPortrait(int cls, ICutInPortrait** out);
HRESULT Fx_CreateCutInBackdrop(ICutInBackdrop** out);

// ---- effect movie overlay ----

extern AviMovie g_FxMovie;
extern float g_FxMoviePosition;  // frames; -1 right after opening
extern DWORD g_FxMovieDelta;

int Fx_OpenMovie(const char* name);
void Fx_SetMovieDelta(DWORD ms);
int Fx_DrawMovie(IDDSurface* dest);
int Fx_DrawMovieFrame(IDDSurface* dest, DWORD ms);
void Fx_CloseMovie();

HRESULT Fx_CreateRenderTexture(IDDSurface** out, uint32_t width, uint32_t height);
int Fx_CopySurfaceGdi(IDDSurface* dest, int x, int y, IDDSurface* source, const RECT* sourceRect);
// Clips rect (a source rectangle) for a copy to (*x, *y) in a destination of destSize; false
// when nothing is left.
bool Fx_ClipCopyRect(const SIZE* destSize, int* x, int* y, RECT* rect);
void Fx_SetVertexColor(IDirect3DVertexBuffer7* vertexBuffer, DWORD argb);

struct ShadowQuadRecord {
  Vec3 position;
  IDDSurface* texture;
  IDirect3DVertexBuffer7* vertices;
};
TaskSlot* Fx_ShadowQuad(float x, float y, float z, float size);

// ---- screen shatter ----

#define SHATTER_POINTS 96
#define SHATTER_PIECES 48
#define SHATTER_PIECE_MAX 7
#define SHATTER_TEXTURE_SIZE 256

struct ShatterPieceDef {
  uint16_t count;  // 3 to 7
  uint16_t index[SHATTER_PIECE_MAX];  // triangle-strip order
};
// Points in screen pixels of a 640 x 480 screen; the pieces tile it without gap or overlap.
struct ShatterPattern {
  float points[SHATTER_POINTS][2];
  ShatterPieceDef pieces[SHATTER_PIECES];
};
extern const ShatterPattern g_ShatterPattern;

struct PointRecord {
  Vec3 position;  // (2(x / 640 - 0.5), 2(0.5 - y / 480), 1)
  float u, v;
};
struct ShatterPiece {
  Vec3 position, restCentre, velocity, acceleration, spinAxis;
  float spinAngle, spinSpeed, spinAcceleration;  // radians, seconds
};
void PointRecord_Init(PointRecord* p);
void ShatterPiece_Init(ShatterPiece* p);
extern PointRecord g_ShatterPoints[SHATTER_POINTS];
extern ShatterPiece g_ShatterPieces[SHATTER_PIECES];
extern IDDSurface* g_ShatterTexture;

TaskSlot* FxShatter_Start(IDDSurface* picture);
void FxShatter_CaptureSurface(IDDSurface* picture);
void FxShatter_CaptureScreen();
IDDSurface* FxShatter_GetTexture();
void FxShatter_InitPattern();
void FxShatter_BuildPieces();
void FxShatter_Update(DWORD ms);
void FxShatter_Draw(float alpha);
void FxShatter_DrawPiece(int piece, float alpha);
void FxShatter_Release();
int FxShatter_Proc(TaskSlot* task, UINT message, DWORD ms);
