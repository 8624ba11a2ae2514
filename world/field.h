// The field walk (game mode 8): the field state, entering and leaving, the frame, the camera, the
// party's steps, the cell events, scenery, encounters, poison and the field menu.
#pragma once

#include <cstdint>

#include "media/d3dmath.h"
#include "platform/win/win.h"
#include "world/field_calls.h"
#include "world/world_calls.h"

class ISprite;
struct IDDSurface;
struct IDirectDrawSurface7;
struct IMap;
struct IMenu;
struct MenuItem;

#define FIELD_EVENT_SLOTS 64
#define FIELD_EVENT_ITEM 0x1000   // ids from here on are item pick-ups (0x1000 + bit)
#define FIELD_LABEL_MAX 32        // the map's name and label, with its terminating zero
#define FIELD_ENC_LABEL_MAX 64
#define FIELD_HALF_STEP_MS 120
#define FIELD_STAND_LIFT 0.1f
#define FIELD_PATH_LIFT 0.05f
#define FIELD_ANIM_FLAGS 0x19     // visible, animating, looping

struct FieldEvent {
  int32_t id;        // 0 free; 1..0xFFF scripted; FIELD_EVENT_ITEM + bit an item pick-up
  int32_t column;
  int32_t row;
  int32_t varIndex;  // item pick-up: the ScriptVars word of its flag
  int32_t bit;       // item pick-up: the flag's bit
  ISprite* marker;   // "event.spk" standing on the cell, or null
};

// ---- the field state (valid between Field_Load and Field_Free) ----
extern IMap* g_FieldMap;
extern ISprite* g_FieldParty;
extern int32_t g_FieldCell[2];      // column, row
extern int32_t g_FieldPrevCell[2];
extern int32_t g_FieldFacing;       // 0 row - 1, 90 column + 1, 180 row + 1, 270 column - 1
extern float g_FieldCamYaw, g_FieldCamPitch, g_FieldCamDist;
extern Vec3 g_FieldCamAt;
extern float g_FieldGoalYaw, g_FieldGoalPitch, g_FieldGoalDist;
extern Vec3 g_FieldGoalAt;
extern int32_t g_FieldEasing[3];    // look-at, angles, distance; 1 is at once
extern Vec3 g_FieldWalkPath[4];     // old centre, edge at the old height, edge at the new, new centre
extern char g_FieldLabel[FIELD_LABEL_MAX];
extern BOOL g_FieldLabelRequest;
extern BOOL g_FieldRefresh;
extern BOOL g_FieldLeftHeld;
extern BOOL g_FieldDragging;
extern POINT g_FieldDragLast;
extern BOOL g_FieldWalking;
extern BOOL g_FieldFootToggle;
extern IDDSurface* g_FieldShadowTex;
extern IDDSurface* g_FieldWaterTex;
extern float g_FieldWaterPhase;
extern IDDSurface* g_FieldCache;
extern IDirectDrawSurface7* g_FieldZBuffer;
extern IDirectDrawSurface7* g_FieldSavedZ;

extern FieldEvent g_FieldEvents[FIELD_EVENT_SLOTS];
extern ISprite* g_FieldCellSprites;  // chained through each instance's user word
extern int32_t g_FieldEncRate, g_FieldEncSteps, g_FieldEncCount;
extern char g_FieldEncLabel[FIELD_ENC_LABEL_MAX];
extern IMenu* g_FieldMenu;
extern MenuItem g_FieldMenuItems[1];
extern MenuItem g_FieldMenuItemsOpen[6];
extern const char* g_FieldPendingFile;   // null: the file of the script on top of the stack
extern const char* g_FieldPendingLabel;  // null: nothing pending

// ---- operations (entering, leaving and the script's calls: world/field_calls.h and
// world/world_calls.h) ----
void Field_SetCameraEasing(int32_t lookAt, int32_t angles, int32_t distance);

// ---- inside the field ----
BOOL Field_RenderingOn();  // real-time rendering: neither emulation nor "NoRendering"
void Field_UpdateCamera(DWORD dt);
void Field_DirectionFromCursor();
void Field_StartWalk();
int32_t Field_TryStep();
BOOL Field_WalkTask(ISprite* sprite, DWORD ms, DWORD_PTR param);
void Field_DrawPartyShadow();
BOOL Field_EnterCell(ISprite* sprite, DWORD ms, DWORD_PTR param);
BOOL Field_CellSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR param);
BOOL Field_MenuHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
// The chance in percent of an encounter at this arrival: rate × count / steps, then each
// available player's equipment.
int32_t Field_EncounterChance();
// The cell record of (column, row), null outside the grid or without a map.
struct MapCell* Field_Cell(int32_t column, int32_t row);
// The centre point of a cell lifted by `lift`.
Vec3 Field_CellCentre(int32_t column, int32_t row, float lift);
// Shows or hides the party, the event markers and the cell sprites.
void Field_ShowSprites(BOOL on);
// The one-row field menu, or with `open` its six rows, at the top right corner.
IMenu* Field_NewMenu(BOOL open);
// Deletes the field menu when one is open.
void Field_DeleteMenu();
// Puts every event marker on its cell of the current map (hidden, playing "event").
void Field_PlaceMarkers();
// Releases every cell sprite.
void Field_ReleaseCellSprites();
// Releases the water texture, loads the one the settings ask for and gives it to the map (or
// leaves the map without one).
void Field_ReloadWaterTexture(BOOL deviceBump);
// Degrees brought into 0..359.
inline int32_t Field_Wrap360(int32_t degrees) { return ((degrees % 360) + 360) % 360; }
