// The field's cell events and item pick-ups with their markers, the scenery sprites on cells,
// the encounter state, and the arrival on a cell: event, encounter, poison, next step or stand.
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/random.h"
#include "media/sprite.h"
#include "platform/sys/text.h"
#include "scenario/party.h"
#include "scenario/scenario_calls.h"
#include "world/field.h"
#include "world/map.h"

FieldEvent g_FieldEvents[FIELD_EVENT_SLOTS];
ISprite* g_FieldCellSprites;
int32_t g_FieldEncRate, g_FieldEncSteps, g_FieldEncCount;
char g_FieldEncLabel[FIELD_ENC_LABEL_MAX];

namespace {

constexpr int32_t kEventIdMax = 0xFFF;
constexpr int kPoisoned = 4;          // the status of a player poisoned and nothing else
constexpr int kVarChoice = 7;         // the choice-result word receives the poison flags
constexpr size_t kSpriteNameMax = 31;  // a sprite file's name field, ".spk" included

// Adds the event to the first free slot, with a marker when asked.
void AddToSlot(int32_t column, int32_t row, int32_t id, int32_t varIndex, int32_t bit, BOOL marker) {
  Field_RemoveEvent(id);
  FieldEvent* slot = nullptr;
  for (FieldEvent& e : g_FieldEvents)
    if (!e.id) {
      slot = &e;
      break;
    }
  if (!slot) return;  // all slots in use: silently not added
  *slot = FieldEvent{id, column, row, varIndex, bit, nullptr};
  if (!marker) return;
  const DWORD mode = SetSpriteTextureMode(1);
  slot->marker = LoadSprite("event.spk", 1);
  if (slot->marker) {
    if (Field_Cell(column, row)) {
      slot->marker->SetPosition(Field_CellCentre(column, row, FIELD_STAND_LIFT));
      slot->marker->SetAnimation("event", FIELD_ANIM_FLAGS, 0);
    }
    slot->marker->SetVisible(0);
  }
  SetSpriteTextureMode(mode);
}

// Hands the field to a script started from a cell: no menu, no held button.
void AfterCellScript() {
  Field_DeleteMenu();
  g_FieldLeftHeld = 0;
}

}  // namespace

void Field_AddEvent(int32_t column, int32_t row, int32_t id, int32_t visible) {
  if (id < 1 || id > kEventIdMax) {
    WriteLog("Field_AddEvent: the event id %d is outside 1 to %d.", id, kEventIdMax);
    return;
  }
  AddToSlot(column, row, id, 0, 0, visible != 0);
}

void Field_AddEventEx(int32_t column, int32_t row, int32_t varIndex, int32_t bit) {
  if (varIndex < 0 || varIndex >= SCRIPT_VAR_COUNT || bit < 0 || bit > 15) {
    WriteLog("Field_AddEventEx: no flag bit %d of word %d.", bit, varIndex);
    return;
  }
  if (g_ScriptVars[varIndex] & (1u << bit)) return;
  AddToSlot(column, row, FIELD_EVENT_ITEM | bit, varIndex, bit & 31, 1);
}

void Field_RemoveEvent(int32_t id) {
  for (FieldEvent& e : g_FieldEvents) {
    if (!e.id || (id != 0 && e.id != id)) continue;
    if (e.marker) e.marker->Release();
    e = FieldEvent{};
  }
}

void Field_AddCellSprite(int32_t column, int32_t row, const char* name) {
  if (!name || std::strlen(name) + 4 > kSpriteNameMax) {
    WriteLog("Field_AddCellSprite: the sprite name \"%.40s\" is too long.", name ? name : "");
    return;
  }
  char file[40];
  wsprintfA(file, "%s.spk", name);
  const DWORD mode = SetSpriteTextureMode(1);
  ISprite* s = LoadSprite(file, 1);
  SetSpriteTextureMode(mode);
  if (!s) return;
  s->SetAnimation(name, FIELD_ANIM_FLAGS, 0);
  s->Animate((DWORD)Random(100));  // sprites of one kind out of step
  s->SetVisible(0);
  s->user = (DWORD_PTR)g_FieldCellSprites;
  g_FieldCellSprites = s;
  s->SetUpdateCallback(Field_CellSpriteUpdate, (DWORD_PTR)((column & 0xFFFF) | (row & 0xFFFF) << 16));
}

BOOL Field_CellSpriteUpdate(ISprite* sprite, DWORD, DWORD_PTR param) {
  const int32_t column = (int32_t)(param & 0xFFFF), row = (int32_t)((param >> 16) & 0xFFFF);
  const MapCell* cell = Field_Cell(column, row);
  if (sprite->IsVisible() && cell) sprite->SetPosition(Vec3(column + 0.5f, cell->centerHeight, -(row + 0.5f)));
  return 1;
}

void Field_ReleaseCellSprites() {
  while (ISprite* s = g_FieldCellSprites) {
    g_FieldCellSprites = (ISprite*)s->user;
    s->Release();
  }
}

void Field_SetEncounter(int32_t rate, int32_t steps, const char* label) {
  if (!label) label = "";
  if (std::strlen(label) >= FIELD_ENC_LABEL_MAX) {
    WriteLog("Field_SetEncounter: the label \"%.40s...\" is over %d characters.", label, FIELD_ENC_LABEL_MAX - 1);
    return;
  }
  g_FieldEncRate = rate;
  g_FieldEncSteps = steps;
  g_FieldEncCount = 0;
  lstrcpynA(g_FieldEncLabel, label, FIELD_ENC_LABEL_MAX);
}

int32_t Field_EncounterChance() {
  int32_t chance = g_FieldEncSteps ? (int32_t)((int64_t)g_FieldEncRate * g_FieldEncCount / g_FieldEncSteps) : 0;
  for (int id = 1; id <= 6; ++id) {
    if (!GetVaryParty(id)) continue;
    int arm = 0, body = 0, leg = 0;
    if (!GetPlayerArms(id, &arm, &body, &leg)) continue;
    if (arm == 17) chance *= 2;
    if (arm == 18) chance /= 2;
    if (body == 23) chance = 0;
  }
  return chance;
}

namespace {

// The event of the party's cell, if any: runs its label; an item pick-up sets its flag and goes.
void RunCellEvent() {
  for (FieldEvent& e : g_FieldEvents) {
    if (!e.id || e.column != g_FieldCell[0] || e.row != g_FieldCell[1]) continue;
    char label[16];
    if (e.id < FIELD_EVENT_ITEM) {
      wsprintfA(label, "event%02d", e.id);
    } else {
      wsprintfA(label, "item%02d", e.id & 31);
      if (e.varIndex >= 0 && e.varIndex < SCRIPT_VAR_COUNT && e.bit < 16)
        g_ScriptVars[e.varIndex] = (WORD)(g_ScriptVars[e.varIndex] | 1u << e.bit);
      Field_RemoveEvent(e.id);
    }
    ExecScript(nullptr, label);
    AfterCellScript();
    if (e.id && e.marker) e.marker->SetVisible(0);
    return;
  }
}

void RollEncounter() {
  const int32_t chance = Field_EncounterChance();
  g_FieldEncCount = g_FieldEncCount + 1 < g_FieldEncSteps ? g_FieldEncCount + 1 : g_FieldEncSteps;
  if (g_FieldEncCount < 0) g_FieldEncCount = 0;  // a negative step count counts nothing
  if (Random(100) >= chance) return;
  ExecScript(nullptr, g_FieldEncLabel);
  AfterCellScript();
  Field_ShowSprites(0);
  g_FieldEncCount = 0;
}

void HurtPoisoned() {
  PlayerView views[PLAYER_COUNT] = {};
  if (!GetPlayerStatus(views)) return;
  WORD flags = 0;
  bool poisoned = false;
  for (int i = 0; i < 6; ++i) {
    if (!GetVaryParty(i + 1) || views[i].hp == 0) continue;
    if (views[i].status == kPoisoned) {
      const int hp = views[i].hp - views[i].maxHp / 20;
      views[i].hp = (int16_t)(hp > 0 ? hp : 0);
      flags |= views[i].hp == 0 ? (WORD)(1u << (i + 1)) : (WORD)1;
      poisoned = true;
    } else {
      flags |= 1;
    }
  }
  g_ScriptVars[kVarChoice] = flags;
  if (!poisoned) return;
  SetPlayerStatus(views);
  ExecScript(ResolvePath(PATH_SCRIPT, "battle"), "poison");
  AfterCellScript();
}

}  // namespace

BOOL Field_EnterCell(ISprite* sprite, DWORD, DWORD_PTR) {
  RunCellEvent();
  if (g_GameMode != MODE_ADVENTURE) RollEncounter();
  if (g_GameMode != MODE_ADVENTURE) HurtPoisoned();
  sprite->SetPosition(g_FieldWalkPath[3]);
  if (Field_RenderingOn() && g_FieldLeftHeld) {
    g_FieldFootToggle = !g_FieldFootToggle;
    Field_DirectionFromCursor();
    if (Field_TryStep()) return 1;  // the walk goes on with its next cycle
  } else {
    g_FieldFootToggle = 0;
  }
  sprite->SetUpdateCallback(nullptr, 0);
  sprite->SetEndCallback(nullptr, 0);
  sprite->SetAnimation("stand4a", FIELD_ANIM_FLAGS, 0);
  Field_UpdateCamera(0);
  g_FieldRefresh = 1;
  g_FieldWalking = 0;
  return 1;
}
