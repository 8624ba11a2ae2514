// The field state with its initial values, entering and leaving the field, and the small calls
// of the scripts and dialogs (camera yaw and turn, easing, refresh, leave, place the party).
#include <cmath>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "platform/sys/text.h"
#include "media/surface.h"
#include "ui/menu.h"
#include "world/field.h"
#include "world/map.h"

namespace {
// Holds the field's shared state and controls its lifetime: Field_Load builds a map, party sprite
// and textures, and Field_Free tears them down. Rows run towards negative z, and Field_Cell and
// Field_CellCentre turn cell indices into records and world points for the walk, the markers and
// the party. Camera values come in pairs, a current one and a goal; a caller that wants an
// immediate change writes both. Input and drawing communicate through request flags such as
// g_FieldLabelRequest and g_FieldRefresh.
constexpr float kPi = 3.14159265358979f;
}

IMap* g_FieldMap;
ISprite* g_FieldParty;
int32_t g_FieldCell[2];
int32_t g_FieldPrevCell[2];
int32_t g_FieldFacing;
// Yaw 315 degrees, pitch 30 degrees, distance 40. The goals below start at the same values, so
// there is no difference to ease away.
float g_FieldCamYaw = 7 * kPi / 4, g_FieldCamPitch = kPi / 6, g_FieldCamDist = 40.0f;
Vec3 g_FieldCamAt(0, 0, 0);
float g_FieldGoalYaw = 7 * kPi / 4, g_FieldGoalPitch = kPi / 6, g_FieldGoalDist = 40.0f;
Vec3 g_FieldGoalAt(0, 0, 0);
int32_t g_FieldEasing[3] = {4, 4, 4};
Vec3 g_FieldWalkPath[4] = {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0)};
char g_FieldLabel[FIELD_LABEL_MAX];
BOOL g_FieldLabelRequest;
BOOL g_FieldRefresh;
BOOL g_FieldLeftHeld;
BOOL g_FieldDragging;
POINT g_FieldDragLast;
BOOL g_FieldWalking;
BOOL g_FieldFootToggle;
IDDSurface* g_FieldShadowTex;
IDDSurface* g_FieldWaterTex;
float g_FieldWaterPhase;
IDDSurface* g_FieldCache;
IDirectDrawSurface7* g_FieldZBuffer;
IDirectDrawSurface7* g_FieldSavedZ;

BOOL Field_RenderingOn() { return !g_UseEmulation && !g_NoRendering; }

// Cells are stored row by row: in a map 10 wide, column 3 of row 2 is entry 23. Null means no map
// or a cell outside it, which TryStep relies on at the map's border.
MapCell* Field_Cell(int32_t column, int32_t row) {
  if (!g_FieldMap || !g_FieldMap->cells) return nullptr;
  if (column < 0 || row < 0 || column >= g_FieldMap->width || row >= g_FieldMap->height) return nullptr;
  return &g_FieldMap->cells[(size_t)g_FieldMap->width * row + column];
}

// Cell (3, 2) with centre height 1.5 and lift 0 gives (3.5, 1.5, -2.5). A missing cell counts as
// height 0, so callers that care must test Field_Cell themselves.
Vec3 Field_CellCentre(int32_t column, int32_t row, float lift) {
  const MapCell* c = Field_Cell(column, row);
  return Vec3(column + 0.5f, (c ? c->centerHeight : 0.0f) + lift, -(row + 0.5f));
}

void Field_ShowSprites(BOOL on) {
  if (g_FieldParty) g_FieldParty->SetVisible(on);
  for (FieldEvent& e : g_FieldEvents)
    if (e.id && e.marker) e.marker->SetVisible(on);
  // The cell sprites are chained through their user field, which therefore must not hold anything
  // else.
  for (ISprite* s = g_FieldCellSprites; s; s = (ISprite*)s->user) s->SetVisible(on);
}

void Field_DeleteMenu() {
  if (g_FieldMenu) IMenu::Delete(g_FieldMenu);
  g_FieldMenu = nullptr;
}

// The water texture for the settings: the bump map of wave01 when reflections and bump mapping
// are both on (and `deviceBump`), else the plain wave02; null when it cannot be loaded.
static IDDSurface* LoadWaterTexture(BOOL deviceBump) {
  IDDSurface* t = nullptr;
  HRESULT hr = g_WaterReflect && g_WaterBump && deviceBump
                   ? D3D_LoadEnvBump(ResolvePath(PATH_TEXTURE, "wave01.bmp"), &t)
                   : D3D_LoadTexture(ResolvePath(PATH_TEXTURE, "wave02.bmp"), &t);
  // A failed load may still have handed back a surface; releasing it here leaves the caller with a
  // usable texture or null.
  if (FAILED(hr) && t) {
    t->Release();
    t = nullptr;
  }
  return t;
}

void Field_ReloadWaterTexture(BOOL deviceBump) {
  // The map must let go of the texture before it is released, or it would keep a dangling pointer
  // until the new one is set, and for good if the new one fails to load.
  if (g_FieldMap && g_FieldMap->GetWaterTexture() == g_FieldWaterTex) g_FieldMap->SetWaterTexture(nullptr);
  SafeReleaseSurface(&g_FieldWaterTex);
  g_FieldWaterTex = LoadWaterTexture(deviceBump);
  if (g_FieldWaterTex && g_FieldMap) g_FieldMap->SetWaterTexture(g_FieldWaterTex);
}

// Expects a marker to exist. An event whose cell lies outside the current map is left untouched.
static void PlaceMarker(FieldEvent& e) {
  if (!Field_Cell(e.column, e.row)) return;
  e.marker->SetPosition(Field_CellCentre(e.column, e.row, FIELD_STAND_LIFT));
  e.marker->SetAnimation("event", FIELD_ANIM_FLAGS, 0);
  e.marker->SetVisible(0);
}

void Field_PlaceMarkers() {
  for (FieldEvent& e : g_FieldEvents)
    if (e.id && e.marker) PlaceMarker(e);
}

// Returns 1 once the new map is in place, 0 with the old field intact. A leading '*' asks for the
// party to face into the map; without it the facing stays as it was.
BOOL Field_Load(const char* name, int32_t column, int32_t row) {
  if (!name) name = "";
  const bool star = name[0] == '*';
  if (star) ++name;
  if (std::strlen(name) >= FIELD_LABEL_MAX) {
    WriteLog("Field_Load: the map name \"%.40s...\" is over %d characters.", name, FIELD_LABEL_MAX - 1);
    return 0;
  }
  // The new map loads beside the old one, so that a refused entry leaves the field as it was.
  IMap* map = new (std::nothrow) IMap();
  if (!map || !map->Load(ResolvePath(PATH_MAP, name), 0, 0) || !map->cells || map->width <= 0 || map->height <= 0) {
    WriteLog("Field_Load: the map \"%s\" did not load.", name);
    IMap::Delete(map);
    return 0;
  }
  // Has to be tested before the old map goes, since the size is known only after loading.
  if (column < 0 || row < 0 || column >= map->width || row >= map->height) {
    WriteLog("Field_Load: the cell (%d, %d) lies outside the %d x %d map \"%s\".", column, row, map->width,
             map->height, name);
    IMap::Delete(map);
    return 0;
  }
  // Events are kept so that Field_PlaceMarkers can put them on the new map. Field_Free also sets
  // g_GameMode to MODE_ADVENTURE, and the rest of this method does not set it back.
  if (g_FieldMap) Field_Free(0);
  lstrcpynA(g_FieldLabel, name, FIELD_LABEL_MAX);
  g_FieldMap = map;

  // The texture mode is shared by sprite loads, so the former one is put back right after the
  // party's.
  const DWORD mode = SetSpriteTextureMode(1);
  g_FieldParty = LoadSprite("walk.spk", 1);
  SetSpriteTextureMode(mode);
  if (g_FieldParty) g_FieldParty->SetAnimation("stand4a", FIELD_ANIM_FLAGS, 0);

  g_FieldCell[0] = g_FieldPrevCell[0] = column;
  g_FieldCell[1] = g_FieldPrevCell[1] = row;
  if (star) {
    const int32_t w = map->width, h = map->height;
    // x and y are signed distances to the nearer edge, negative towards the far one, and the party
    // turns away from the closer edge. In a 20 x 20 map, cell (1, 10) gives x = 1, y = -10 and
    // facing 90, towards higher columns; cell (10, 19) gives -10, -1 and facing 0, towards lower
    // rows.
    const int32_t x = column < w - column ? column : column - w;
    const int32_t y = row < h - row ? row : row - h;
    if (std::abs(x) < std::abs(y)) g_FieldFacing = x >= 0 ? 90 : 270;
    else g_FieldFacing = y >= 0 ? 180 : 0;
  }
  Field_UpdateCamera(0);
  if (g_FieldParty) {
    const Vec3 at = Field_CellCentre(column, row, FIELD_STAND_LIFT);
    g_FieldParty->SetPosition(at);
    g_FieldCamAt = at;
    g_FieldParty->SetVisible(0);
  }

  D3D_LoadTexture(ResolvePath(PATH_TEXTURE, "shadow.bmp"), &g_FieldShadowTex);
  const DWORD bumpOps = D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
  const BOOL deviceBump = g_D3D && (g_D3D->caps.dwTextureOpCaps & bumpOps) != 0;
  g_FieldWaterTex = LoadWaterTexture(deviceBump);
  // Map and global now name the same surface, which Field_Free has to untangle.
  if (g_FieldWaterTex) g_FieldMap->SetWaterTexture(g_FieldWaterTex);

  Field_PlaceMarkers();
  // While this request stands, Field_OnMessage drops mouse input.
  g_FieldLabelRequest = 1;
  g_FieldRefresh = 1;
  return 1;
}

void Field_Free(int removeEvents) {
  Field_ReleaseCellSprites();
  if (g_FieldMap) {
    // Clearing the global prevents a second release further down. A texture the map does not hold
    // is still released there.
    if (g_FieldMap->GetWaterTexture() == g_FieldWaterTex) g_FieldWaterTex = nullptr;  // the map releases it
    g_FieldMap->Release();
    SafeDeleteMap(&g_FieldMap);
  }
  if (removeEvents) Field_RemoveEvent(0);
  SafeReleaseSurface(&g_FieldCache);
  if (g_FieldSavedZ) g_FieldSavedZ->Release();
  g_FieldSavedZ = nullptr;
  if (g_FieldZBuffer) g_FieldZBuffer->Release();
  g_FieldZBuffer = nullptr;
  SafeReleaseSurface(&g_FieldShadowTex);
  if (g_FieldParty) g_FieldParty->Release();
  g_FieldParty = nullptr;
  SafeReleaseSurface(&g_FieldWaterTex);
  Field_DeleteMenu();
  // A held button or half-finished step must not carry over into the next field.
  g_FieldLeftHeld = g_FieldDragging = g_FieldWalking = 0;
  g_GameMode = MODE_ADVENTURE;
}

void Field_RequestLeave() {
  g_FieldLabelRequest = 1;
  if (g_FieldParty) g_FieldParty->GetPosition(&g_FieldCamAt);
}

void Field_PlaceParty() {
  if (!g_FieldParty) return;
  // Takes the party back to the cell it stood on before its last step, undoing what Field_TryStep
  // stored. Right after Field_Load both cells are equal, so it stays where it entered.
  g_FieldCell[0] = g_FieldPrevCell[0];
  g_FieldCell[1] = g_FieldPrevCell[1];
  const Vec3 at = Field_CellCentre(g_FieldCell[0], g_FieldCell[1], FIELD_STAND_LIFT);
  g_FieldParty->SetPosition(at);
  g_FieldCamAt = at;
}

void Field_SetCameraYaw(int32_t degrees) {
  g_FieldCamYaw = degrees * kPi / 180;
  // With the goal equal to the new yaw, any turn still under way from a drag is dropped.
  g_FieldGoalYaw = g_FieldCamYaw;
}

void Field_TurnCamera(int32_t degrees) {
  // Party and camera turn by the same angle. The facing is wrapped to one turn, the yaw is left to
  // grow.
  g_FieldFacing = Field_Wrap360(g_FieldFacing + degrees);
  g_FieldCamYaw += degrees * kPi / 180;
  g_FieldGoalYaw = g_FieldCamYaw;
}

void Field_SetCameraEasing(int32_t lookAt, int32_t angles, int32_t distance) {
  g_FieldEasing[0] = lookAt;
  g_FieldEasing[1] = angles;
  g_FieldEasing[2] = distance;
}

void Field_RequestRefresh() { g_FieldRefresh = 1; }
