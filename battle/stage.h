// The battle's stage and camera: the orbiting camera with its goals and easing, the stage passes
// in three dimensions or as a pre-rendered picture, the layer blends, the billboard matrix of
// the sky and the angle helpers; also the stage map's load and release.
#pragma once

#include "media/d3dmath.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"
#include "world/map.h"

class IGadget;
class ISkyBackdrop;
struct IDDSurface;

extern float g_BattleColorScale[4];
extern float g_BattleNearZ, g_BattleFarZ, g_BattleFov;
extern float g_BattleCamYaw, g_BattleCamPitch, g_BattleCamDistance;
extern float g_BattleCamYawGoal, g_BattleCamPitchGoal, g_BattleCamDistanceGoal;
extern int32_t g_BattleCamEase[3];  // look-at, angles, distance
extern Vec3 g_BattleLookAt, g_BattleLookAtGoal;
extern IMap g_BattleMap;
extern RECT g_ScreenRect;

// The eye of the current camera values.
Vec3 BattleCamEye();
void CamEaseStep(DWORD ms);
void SetCamEaseTime(DWORD ms);
void CamAimAt(int mode, float x, float y, float z, DWORD ms);
void DrawStagePasses();
void DrawStage3D();
void DrawStage2D();
BOOL SetLayerBlend(DWORD layer);
void SetStageRenderStates(BOOL clear);
// The one-shot takers of the rendered stage; the gadget (or null) is an ICallbackGadget.
void Create2DMap(IGadget* gadget, IDDSurface* surface);
void Create2DShade(IGadget* gadget, IDDSurface* surface);
D3DMATRIX CamFacingMatrix(D3DMATRIX* pitch, D3DMATRIX* yaw);
float WrapRadians(float a);
float WrapDegrees(float a);
float SignedRadians(float a);
float SignedDegrees(float a);
// The easing's frame-time history, emptied (tests).
void ResetCamEaseHistory();

// The stage "st%02d" into g_BattleMap, turned by the angle; stores the map number.
BOOL LoadBattleMap(int mapNumber, float angle);
void FreeBattleMap();

// Set one scroll coordinate of the sky, keeping the other.
void SetBackdropScrollX(ISkyBackdrop* sky, int x);
void SetBackdropScrollY(ISkyBackdrop* sky, int y);
