// Builders of the action commands that a turn's resolution queues for the performance.
#include <cstdlib>
#include <cstring>

#include "battle/turn.h"
#include "core/log.h"

namespace {

// Takes over the command: if it cannot be queued it is freed here, results included, and null is
// returned. A returned pointer still belongs to the queue.
ActionCommand* Queue(ActionCommand* c) {
  if (!g_BattleObject || g_BattleObject->actions.Add(c) < 0) {
    FreeActionCommand(c);
    return nullptr;
  }
  return c;
}

// The record is zeroed, so unset arguments are 0 and the results pointer is null when it is freed.
ActionCommand* Allocate(int type) {
  if (!g_BattleObject) return nullptr;
  ActionCommand* c = static_cast<ActionCommand*>(std::calloc(1, sizeof(ActionCommand)));
  if (c) c->type = type;
  return c;
}

// Keeps the bit pattern instead of converting the value: 1.0f becomes 0x3F800000, not 1.
int32_t FloatBits(float f) {
  int32_t v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}

// Copies at most max characters and adds a terminator, so dest needs max + 1 bytes. A null text
// gives an empty string.
void CopyText(char* dest, const char* text, size_t max) {
  size_t n = text ? strnlen(text, max) : 0;
  if (n) std::memcpy(dest, text, n);
  dest[n] = 0;
}

}  // namespace

void ClearActionCommands() {
  if (g_BattleObject) g_BattleObject->actions.Free();
}

// The common builder for commands without payload. Null means that nothing was queued.
ActionCommand* NewActionCommand(int type, int a1, int a2, int a3, int a4, int a5, int a6, int a7) {
  ActionCommand* c = Allocate(type);
  if (!c) return nullptr;
  const int32_t a[7] = {a1, a2, a3, a4, a5, a6, a7};
  std::memcpy(c->args, a, sizeof a);
  return Queue(c);
}

// Every argument is stored as float bits, so the reader must decode all of them that way, whole
// numbers included.
ActionCommand* NewActionCommandF(int type, float a1, float a2, float a3, float a4, float a5, float a6,
                                 float a7) {
  return NewActionCommand(type, FloatBits(a1), FloatBits(a2), FloatBits(a3), FloatBits(a4), FloatBits(a5),
                          FloatBits(a6), FloatBits(a7));
}

ActionCommand* NewMoveCommand(int unit, float x, float z, int mode) {
  // The unit and mode travel as floats too, since a move command has one format for all its
  // arguments.
  return NewActionCommandF(ACTION_MOVE, static_cast<float>(unit), x, z, static_cast<float>(mode));
}

// Takes ownership of the results in every case, even on failure, so the caller must not free or
// use them after a null return.
ActionCommand* NewPerformCommand(const UnitCommand* command, int actor, int partner, int target, int id,
                                 int level, BOOL isItem, int count, ActionResult* results) {
  ActionCommand* c = Allocate(ACTION_PERFORM);
  if (!c) {
    std::free(results);
    return nullptr;
  }
  const int32_t a[7] = {actor, partner, target, id, level, isItem, count};
  std::memcpy(c->args, a, sizeof a);
  // The command is copied, so later changes to the unit's own do not reach the queue. The file and
  // label pointers inside are shared and must stay valid.
  if (command) c->payload.command = *command;
  c->results = results;
  return Queue(c);
}

ActionCommand* NewEscapeCommand(int unit, BOOL success) { return NewActionCommand(ACTION_ESCAPE, unit, success); }

static ActionCommand* NewListCommand(int type, int n, const int16_t* units, const int16_t* motions) {
  // Both lists share 112 entries: 56 units fill 0 to 55 and their motions 56 to 111. A larger
  // count would run into the motion half.
  if (n < 0 || n > BATTLE_MAX_UNITS) {
    WriteLog("%s new action command. (%d:%d)", "Failed", type, n);
    return nullptr;
  }
  ActionCommand* c = Allocate(type);
  if (!c) return nullptr;
  c->args[0] = n;
  if (n) std::memcpy(c->payload.units, units, n * sizeof(int16_t));
  if (motions && n) std::memcpy(c->payload.units + ACTION_MOTION_OFFSET, motions, n * sizeof(int16_t));
  return Queue(c);
}

ActionCommand* NewMotionCommand(int n, const int16_t* units, const int16_t* motions) {
  return NewListCommand(ACTION_MOTION, n, units, motions);
}

ActionCommand* NewWaitCommand(int ms) { return NewActionCommand(ACTION_WAIT, ms); }
ActionCommand* NewWaitEffectCommand() { return NewActionCommand(ACTION_WAIT_EFFECT); }
ActionCommand* NewActionCommand7() { return NewActionCommand(ACTION_SHUFFLE); }

ActionCommand* NewDefeatCommand(int n, const int16_t* units) {
  return NewListCommand(ACTION_DEFEAT, n, units, nullptr);
}

ActionCommand* NewVictoryCommand(int unit) { return NewActionCommand(ACTION_VICTORY, unit); }
ActionCommand* NewLoseCommand() { return NewActionCommand(ACTION_LOSE); }

ActionCommand* NewSideEndCommand(int unit) {
  // Indexes below the player-side count mean victory: with a count of 5, unit 4 wins, while 5 or
  // -1 gives the defeat command.
  if (g_BattleObject && unit >= 0 && unit < g_BattleObject->sideCount[0]) return NewVictoryCommand(unit);
  return NewLoseCommand();
}

ActionCommand* NewVoiceCommand(int unit, int kind) { return NewActionCommand(ACTION_VOICE, unit, kind); }

ActionCommand* NewColorCommand(BOOL restore, float r, float g, float b, float ms) {
  return NewActionCommandF(ACTION_COLOR, restore ? 1.0f : 0.0f, r, g, b, ms);
}

ActionCommand* NewSparkCommand(int unit, int colour) { return NewActionCommand(ACTION_SPARK, unit, colour); }

// The first argument marks a negative value and the second keeps it: -3 gives 1 and -3, 5 gives 0
// and 5.
ActionCommand* NewHitCountCommand(int value) { return NewActionCommand(ACTION_HIT_COUNT, value < 0, value); }

BOOL NewCameraCommand(int mode, float x, float y, float z, int wait) {
  if (!NewActionCommandF(ACTION_CAMERA, static_cast<float>(mode), x, y, z)) return FALSE;
  // A wait of 0 queues no second command. FALSE can also mean that the camera was queued but its
  // wait was not.
  return wait == 0 || NewWaitCommand(wait) != nullptr;
}

ActionCommand* NewCommitCommand(const BattleUnit* unit, int mask) {
  if (!unit) return nullptr;
  // Records the values as they are now, so later rule changes do not alter this entry. HP below
  // zero is sent as 0.
  return NewActionCommand(ACTION_COMMIT, unit->index, unit->hp > 0 ? unit->hp : 0, unit->mp, unit->status, mask);
}

// Queues wait, script and wait in this order. The result follows the script command alone; the
// first wait stays queued even if the script fails.
BOOL NewScriptCommand(const char* file, const char* label, int wait1, int wait2) {
  NewWaitCommand(wait1);
  ActionCommand* c = Allocate(ACTION_SCRIPT);
  if (!c) return FALSE;
  CopyText(c->payload.text, file, ACTION_TEXT_MAX - 1);
  // File and label each get 111 characters and a terminator, which fills the 224 bytes exactly.
  CopyText(c->payload.text + ACTION_TEXT_MAX, label, ACTION_TEXT_MAX - 1);
  if (!Queue(c)) return FALSE;
  NewWaitCommand(wait2);
  return TRUE;
}

ActionCommand* NewTextActionCommand(const char* text) {
  ActionCommand* c = Allocate(ACTION_TEXT);
  if (!c) return nullptr;
  // Longer text is cut; with the terminator it takes up to 220 of the 224 payload bytes.
  CopyText(c->payload.text, text, 219);
  return Queue(c);
}
