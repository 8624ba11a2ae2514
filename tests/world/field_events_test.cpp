// The arrival on a cell: events and item pick-ups, the encounter chance with its count and the
// equipment rules, the seeded roll, poison, and the refused calls of the scripts.
#include "core/random.h"
#include "tests/world/field_fixture.h"

namespace {

class FieldEventTest : public FieldTest {
 protected:
  // The kit's field entered on the small demo map at (4, 1), its label run; players 1 and 2.
  void OpenField(const std::string& mapBody = "") {
    Open();
    Players(2);
    PutKit(testkit::kDemoSmallMap, 4, 1, mapBody);
    EnterAndSettle();
  }
  // The arrival on (column, row) as the end of a step gives it.
  static void Arrive(int column, int row) {
    g_FieldCell[0] = column;
    g_FieldCell[1] = row;
    g_FieldWalkPath[3] = Field_CellCentre(column, row, 0.05f);
    g_FieldWalking = 1;
    Field_EnterCell(g_FieldParty, 0, 0);
  }
  // Frames until a script started from the field has ended.
  void RunScripts() {
    for (int i = 0; i < 20 && g_GameMode != MODE_FIELD; ++i) Frame();
    ASSERT_EQ(g_GameMode, (DWORD)MODE_FIELD) << LogText();
  }
};

TEST_F(FieldEventTest, TheChanceGrowsWithTheStepsAndTheCountStopsAtTheSteps) {
  OpenField();
  Field_SetEncounter(30, 10, "enc");
  for (int count = 0; count <= 10; ++count) {
    g_FieldEncCount = count;
    EXPECT_EQ(Field_EncounterChance(), 3 * count);
  }
  // Arrivals count up to the steps and stay there (rate 0: no encounter interrupts).
  Field_SetEncounter(0, 10, "enc");
  for (int i = 1; i <= 13; ++i) {
    Arrive(4, 2);
    EXPECT_EQ(g_FieldEncCount, i < 10 ? i : 10);
  }
  Field_SetEncounter(30, 0, "enc");
  for (int i = 0; i < 3; ++i) {
    Arrive(4, 2);
    EXPECT_EQ(g_FieldEncCount, 0);
    EXPECT_EQ(Field_EncounterChance(), 0);
  }
}

TEST_F(FieldEventTest, EquipmentOfAvailablePlayersScalesTheChance) {
  OpenField();
  struct Case {
    int rate, available;
    int arm[3], body[3];
    int chance;
  } cases[] = {
      {20, 2, {0, 0, 0}, {0, 0, 0}, 20},
      {20, 2, {17, 17, 0}, {0, 0, 0}, 80},
      {20, 2, {17, 0, 17}, {0, 0, 0}, 40},   // the third player is not available
      {20, 3, {17, 17, 0}, {0, 0, 23}, 0},   // a body item 23 anywhere: none at all
      {20, 3, {0, 17, 17}, {23, 0, 0}, 0},
      {5, 1, {18, 0, 0}, {0, 0, 0}, 2},
      {20, 2, {18, 17, 0}, {0, 0, 0}, 20},
      {200, 1, {0, 0, 0}, {0, 0, 0}, 200},
  };
  for (const Case& c : cases) {
    Players(c.available);
    for (int i = 0; i < 3; ++i) {
      g_Players[i].arm = (int16_t)c.arm[i];
      g_Players[i].body = (int16_t)c.body[i];
    }
    Field_SetEncounter(c.rate, 1, "enc");
    g_FieldEncCount = 1;
    EXPECT_EQ(Field_EncounterChance(), c.chance) << c.rate << " " << c.arm[0] << c.arm[1] << c.arm[2];
  }
}

TEST_F(FieldEventTest, TheSeededRollStartsTheEncounterBelowTheChance) {
  OpenField(" sys.FieldAddEvent 0 7 9 1\n");  // a marker far away: hidden by an encounter
  ISprite* marker = g_FieldEvents[0].marker;
  ASSERT_NE(marker, nullptr);
  Field_SetEncounter(30, 10, "enc");
  const uint32_t seed = 4242;
  Seed(seed);
  sys::SeedRandom(seed);  // the same generator, replayed here
  int expectedCount = 0, encounters = 0;
  std::vector<uint32_t> rolls;
  for (int i = 0; i < 40; ++i) rolls.push_back(sys::NextRandom() % 100);
  Seed(seed);
  for (int i = 0; i < 40; ++i) {
    const int chance = 3 * expectedCount;
    marker->SetVisible(1);
    Arrive(4, 2);
    const bool encounter = (int)rolls[(size_t)i] < chance;
    EXPECT_EQ(!marker->IsVisible(), encounter) << i;
    if (encounter) {
      ++encounters;
      EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
      EXPECT_EQ(g_FieldMenu, nullptr);
      EXPECT_FALSE(g_FieldLeftHeld);
      RunScripts();
      EXPECT_EQ(g_ScriptVars[testkit::kFieldVarEncounter], 100);  // the battle refused: Select 100
      g_ScriptVars[testkit::kFieldVarEncounter] = 0;
      expectedCount = 0;
    } else {
      expectedCount = expectedCount + 1 < 10 ? expectedCount + 1 : 10;
    }
    EXPECT_EQ(g_FieldEncCount, expectedCount) << i;
  }
  EXPECT_GT(encounters, 0);
  // 100 or more: every arrival once the count is up.
  Field_SetEncounter(100, 1, "enc");
  Arrive(4, 2);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_FIELD);
  for (int i = 0; i < 5; ++i) {
    Arrive(4, 2);
    EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE) << i;
    RunScripts();
    Arrive(4, 2);  // the count starts again from 0
  }
}

TEST_F(FieldEventTest, AnEventArrivalRunsItsLabelAndNeitherRollsNorCounts) {
  OpenField(" sys.FieldAddEvent 4 3 1 1\n");
  Field_SetEncounter(100, 1, "enc");
  g_FieldEncCount = 1;  // an encounter is certain on any other arrival
  ISprite* marker = g_FieldEvents[0].marker;
  ASSERT_NE(marker, nullptr);
  marker->SetVisible(1);
  Arrive(4, 3);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_EQ(g_FieldEncCount, 1);
  EXPECT_FALSE(marker->IsVisible());
  RunScripts();
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarEvent], 1);
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarEncounter], 0);
  EXPECT_EQ(g_FieldEvents[0].id, 1);  // a scripted event stays
}

TEST_F(FieldEventTest, AnItemPickUpRunsSetsItsBitAndGoes) {
  OpenField();
  Field_AddEventEx(3, 4, 20, 5);
  ASSERT_EQ(g_FieldEvents[0].id, 0x1005);
  EXPECT_EQ(g_FieldEvents[0].varIndex, 20);
  EXPECT_EQ(g_FieldEvents[0].bit, 5);
  ASSERT_NE(g_FieldEvents[0].marker, nullptr);
  Arrive(3, 4);
  EXPECT_EQ(g_ScriptVars[20], 1 << 5);
  EXPECT_EQ(g_FieldEvents[0].id, 0);
  EXPECT_EQ(g_FieldEvents[0].marker, nullptr);
  RunScripts();
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarItem], 6);  // "item05" ran
  Field_AddEventEx(3, 4, 20, 5);  // the flag is set: nothing is added
  for (const FieldEvent& e : g_FieldEvents) EXPECT_EQ(e.id, 0);
  // The same bit of another word replaces the earlier pick-up.
  Field_AddEvent(0, 0, 9, 0);
  Field_AddEventEx(1, 1, 30, 6);
  Field_AddEventEx(2, 2, 31, 6);
  EXPECT_EQ(g_FieldEvents[0].id, 9);
  EXPECT_EQ(g_FieldEvents[1].id, 0x1006);
  EXPECT_EQ(g_FieldEvents[1].varIndex, 31);
  EXPECT_EQ(g_FieldEvents[1].column, 2);
  EXPECT_EQ(g_FieldEvents[2].id, 0);
}

TEST_F(FieldEventTest, SlotsAnIdThatMovesTwoOnACellAndAllSixtyFourFull) {
  OpenField();
  Field_AddEvent(1, 1, 5, 0);
  Field_AddEvent(2, 2, 6, 0);
  Field_AddEvent(3, 3, 5, 1);  // moves id 5: its old slot is freed first
  EXPECT_EQ(g_FieldEvents[0].id, 5);
  EXPECT_EQ(g_FieldEvents[0].column, 3);
  EXPECT_NE(g_FieldEvents[0].marker, nullptr);
  EXPECT_EQ(g_FieldEvents[1].id, 6);
  int fives = 0;
  for (const FieldEvent& e : g_FieldEvents) fives += e.id == 5;
  EXPECT_EQ(fives, 1);
  // Two on one cell: the lower slot runs.
  Field_RemoveEvent(0);
  Field_AddEvent(4, 3, 2, 0);
  Field_AddEvent(4, 3, 1, 0);
  Arrive(4, 3);
  RunScripts();
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarEvent], 2);  // "event02", of slot 0
  // Full: the 65th is not added.
  Field_RemoveEvent(0);
  for (int i = 1; i <= FIELD_EVENT_SLOTS + 1; ++i) Field_AddEvent(0, 0, i, 0);
  for (int i = 0; i < FIELD_EVENT_SLOTS; ++i) EXPECT_EQ(g_FieldEvents[i].id, i + 1);
  // Removing one id leaves the rest.
  Field_RemoveEvent(10);
  EXPECT_EQ(g_FieldEvents[9].id, 0);
  EXPECT_EQ(g_FieldEvents[10].id, 11);
}

TEST_F(FieldEventTest, RefusedCallsLogAndChangeNothing) {
  OpenField();
  Field_SetEncounter(7, 8, "enc");
  ClearLog();
  Field_AddEvent(1, 1, 0, 1);
  Field_AddEvent(1, 1, 0x1000, 1);
  Field_AddEvent(1, 1, -3, 1);
  Field_AddEventEx(1, 1, 512, 0);
  Field_AddEventEx(1, 1, -1, 0);
  Field_AddEventEx(1, 1, 20, 16);
  Field_AddEventEx(1, 1, 20, -1);
  for (const FieldEvent& e : g_FieldEvents) EXPECT_EQ(e.id, 0);
  const std::string longLabel(64, 'x');
  Field_SetEncounter(1, 2, longLabel.c_str());
  EXPECT_EQ(g_FieldEncRate, 7);
  EXPECT_EQ(g_FieldEncSteps, 8);
  EXPECT_STREQ(g_FieldEncLabel, "enc");
  Field_SetEncounter(1, 2, std::string(63, 'y').c_str());
  EXPECT_EQ(g_FieldEncRate, 1);
  const std::string longSprite(28, 'b');  // with ".spk" over the sprite file's name field
  Field_AddCellSprite(1, 1, longSprite.c_str());
  EXPECT_EQ(g_FieldCellSprites, nullptr);
  const std::string log = LogText();
  for (const char* what : {"event id 0 ", "event id 4096", "event id -3", "bit 0 of word 512", "bit 0 of word -1",
                           "bit 16 of word 20", "bit -1 of word 20", "the label", "too long"})
    EXPECT_NE(log.find(what), std::string::npos) << what << "\n" << log;
}

TEST_F(FieldEventTest, PoisonHurtsAndReportsInTheChoiceWord) {
  OpenField();
  Field_SetEncounter(0, 1, "enc");
  struct Case {
    int status[3], maxHp[3], hp[3], available;
    int hpAfter[3];
    WORD word7;
    bool script;
  } cases[] = {
      {{4, 4, 0}, {95, 19, 100}, {3, 10, 100}, 2, {0, 10, 100}, 1u << 1 | 1u, true},
      {{0, 0, 0}, {95, 19, 100}, {3, 10, 100}, 2, {3, 10, 100}, 1u, false},
      {{4, 0, 0}, {95, 100, 100}, {0, 50, 100}, 2, {0, 50, 100}, 1u, false},  // already down: skipped
      {{4, 0, 0}, {95, 100, 100}, {50, 50, 100}, 0, {50, 50, 100}, 0u, false},  // nobody available
      {{0x24, 4, 0}, {95, 40, 100}, {50, 1, 100}, 2, {50, 0, 100}, 1u | 1u << 2, true},  // 0x24: not poison only
  };
  for (const Case& c : cases) {
    Players(c.available);
    for (int i = 0; i < 3; ++i) {
      g_Players[i].status = (uint16_t)c.status[i];
      g_Players[i].maxHp = (int16_t)c.maxHp[i];
      g_Players[i].hp = (int16_t)c.hp[i];
    }
    g_ScriptVars[7] = 0xFFFF;
    g_ScriptVars[testkit::kFieldVarPoison] = 0;
    Arrive(4, 2);
    EXPECT_EQ(g_ScriptVars[7], c.word7) << c.hp[0];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_Players[i].hp, c.hpAfter[i]) << i;
    EXPECT_EQ(g_GameMode, c.script ? (DWORD)MODE_ADVENTURE : (DWORD)MODE_FIELD);
    RunScripts();
    EXPECT_EQ(g_ScriptVars[testkit::kFieldVarPoison], c.script ? 1 : 0);
  }
}

}  // namespace
