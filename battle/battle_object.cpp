// The battle object's members and globals, the ailment table and the action command records.
#include <cstdlib>
#include <cstring>

#include "battle/battle.h"

// Holds the battle's globals and ailment tables, and frees action commands together with their
// result blocks. An ailment is stored as a bit, and AilmentIndex turns that bit into the row
// number shared by the tables.
BattleObject* g_BattleObject = nullptr;
char g_BattleText[BATTLE_TEXT_SIZE];

// The bits skip 0x80, so index and bit position part ways after 0x40: index 6 is 0x40 and index 7
// is 0x100.
const uint16_t g_AilmentBits[AILMENT_COUNT] = {0x1,   0x2,   0x4,   0x8,    0x10,   0x20,  0x40,
                                               0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
// This table and the voice kinds cover only the first AILMENT_DURATION_COUNT ailments, so check
// the index before reading them.
const int16_t g_AilmentBaseDuration[AILMENT_DURATION_COUNT] = {-1, 15, 15, 5, 1, -1, -1};
const int16_t g_AilmentVoiceKind[AILMENT_DURATION_COUNT] = {0, 16, 17, 18, 19, 21, 22};

const Vec3 g_AilmentMarkOffsets[AILMENT_COUNT][3] = {
    {{-0.5f, -0.4f, 0.0f}, {-0.5f, -0.4f, 0.0f}, {-0.5f, -0.4f, 0.0f}},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{0.0f, -0.2f, 0.0f}, {0.0f, -0.2f, 0.0f}, {0, 0, 0}},
    {{0, 0, 0}, {-0.7f, 0.0f, 0.05f}, {-0.7f, 0.0f, 0.05f}},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{0.0f, -0.3f, 0.0f}, {0, 0, 0}, {0, 0, 0}},
    {{0.0f, -0.4f, 0.0f}, {0, 0, 0}, {0, 0, 0}},
    {{0.0f, -0.5f, 0.0f}, {0, 0, 0}, {0, 0, 0}},
    {{0.0f, -0.6f, 0.0f}, {0, 0, 0}, {0, 0, 0}},
    {{0.0f, -0.7f, 0.0f}, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

// Expects exactly one bit: 0x100 gives 7, while 0x80 or a mix such as 0x3 gives -1.
int AilmentIndex(uint16_t bit) {
  for (int i = 0; i < AILMENT_COUNT; i++)
    if (g_AilmentBits[i] == bit) return i;
  return -1;
}

float ActionArgFloat(const ActionCommand* command, int i) {
  float f;
  // Copies the argument's bits without converting the number: 0x3F800000 reads as 1.0.
  std::memcpy(&f, &command->args[i], sizeof f);
  return f;
}

void FreeActionCommand(ActionCommand* command) {
  if (!command) return;
  std::free(command->results);
  std::free(command);
}

static void ReleaseActionCommand(PtrElem element, PtrArray*) {
  FreeActionCommand(static_cast<ActionCommand*>(element));
}

BattleObject::BattleObject() { actions.SetReleaseFunc(ReleaseActionCommand); }

BattleObject::~BattleObject() {
  // The queue's own destructor releases the remaining commands through the callback.
  std::free(summonRace);
  summonRace = nullptr;
}
