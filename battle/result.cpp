// The arithmetic of a won battle: the units written back to the party, the experience shared
// out with its level rises, the dropped items and the money, each reported as a result line.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "battle/turn.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/util.h"
#include "platform/sys/text.h"
#include "scenario/scenario_calls.h"

namespace {

// MakeResultLines runs the steps in a fixed order on one shared list of lines: write-back,
// experience, drops, money. The write-back comes first, so hp and mp are cut to the maxima held
// before any level rise. IsMember decides who receives, and IsBeaten decides which enemies pay
// experience, items and money.
constexpr int kVarMoney = 6;
constexpr int kVarChapter = 16;

// The defaults let LevelUp work when no battle exists.
const float* Constants() { return g_BattleObject ? g_BattleObject->data : g_BattleDataDefaults; }

// Enemies that cannot act count as beaten: fallen, asleep, frozen or stone.
bool IsBeaten(const BattleUnit* u) { return !UnitCanAct(u, FALSE, 0); }

// The player link is part of the test because callers write through it.
bool IsMember(const BattleUnit* u) { return UnitIsPartySide(u) && !UnitIsSummonSlot(u) && u->player; }

int16_t ClampShort(int v, int lo, int hi) { return static_cast<int16_t>(v < lo ? lo : (v > hi ? hi : v)); }

}  // namespace

void AddResultLine(ResultLines* lines, const char* format, ...) {
  // Lines beyond the limit are dropped silently; the rewards themselves are still given.
  if (!lines || lines->count >= RESULT_LINE_MAX) return;
  va_list args;
  va_start(args, format);
  char* out = lines->texts[lines->count];
  // vsnprintf returns the length the full text would need, so a value of RESULT_LINE_SIZE or more
  // means the line was cut.
  const int wanted = std::vsnprintf(out, RESULT_LINE_SIZE, format, args);
  va_end(args);
  // A cut line must not end on the first byte of a double-byte character.
  if (wanted >= RESULT_LINE_SIZE) {
    size_t n = 0;
    // Scans from the front because the second byte of a pair can look like an ordinary character
    // when read alone.
    while (out[n]) {
      const size_t step = IsDBCSLeadByte((BYTE)out[n]) ? 2 : 1;
      if (n + step > RESULT_LINE_SIZE - 1) break;
      n += step;
    }
    out[n] = 0;
  }
  lines->count++;
}

// The gain is added once per level, so going from 3 to 6 adds it three times. Sums stay in int and
// are cut to the record's limits only at the end. Credit and current hp are left to the caller.
BOOL LevelUp(PlayerRecord* record, int newLevel) {
  if (!record) return FALSE;
  const float* b = Constants();
  int maxHp = record->maxHp, maxMp = record->maxMp;
  for (int level = record->level; level < newLevel; level++) {
    maxHp = ClampInt(maxHp + RoundFloat((record->vitality + b[1]) * b[2]), -1000000, 1000000);
    maxMp = ClampInt(maxMp + RoundFloat((record->guts + b[3]) * b[4]), -1000000, 1000000);
  }
  record->maxHp = ClampShort(maxHp, 1, PLAYER_MAXHP_MAX);
  record->maxMp = ClampShort(maxMp, 1, PLAYER_MAXMP_MAX);
  record->level = static_cast<int16_t>(newLevel);
  return TRUE;
}

// With stats FALSE, as MakeResultLines calls it, attribute changes made during the battle do not
// reach the record.
void WriteUnitsBack(BOOL stats) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return;
  for (int i = 0; i < b->sideCount[0] && i < b->unitCount; i++) {
    const BattleUnit* u = &b->units[i];
    PlayerRecord* p = u->player;
    if (!IsMember(u)) continue;
    // A debug value (HP 999) must not outlive the battle above the record's maxima.
    p->hp = ClampShort(u->hp, 0, p->maxHp > 0 ? p->maxHp : 0);
    p->mp = ClampShort(u->mp, 0, p->maxMp > 0 ? p->maxMp : 0);
    p->status = static_cast<uint16_t>(u->status & STATUS_PERSISTENT);
    if (stats) {
      p->strength = u->strength;
      p->defence = u->defence;
      p->dexterity = u->dexterity;
      p->vitality = u->vitality;
      p->guts = u->guts;
    }
  }
}

// Shares follow the score: 100 experience over scores 6, 3 and 1 gives 60, 30 and 10, rounded down
// but at least 1. Returns how many members rose.
int ShareExperience(ResultLines* lines) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return 0;
  long long s = 0, e = 0;
  for (int i = 0; i < b->unitCount; i++) {
    const BattleUnit* u = &b->units[i];
    if (IsMember(u)) s += u->score;
    else if (!UnitIsPartySide(u) && IsBeaten(u) && u->race) e += u->race->experience;
  }
  double step = Constants()[0];
  int rose = 0;
  for (int i = 0; i < b->sideCount[0] && i < b->unitCount; i++) {
    const BattleUnit* u = &b->units[i];
    if (!IsMember(u)) continue;
    PlayerRecord* p = u->player;
    if (s != 0 && e != 0) {
      long long gain = e * u->score / s;
      if (gain < 1) gain = 1;
      long long exp = static_cast<long long>(p->experience) + gain;
      p->experience = static_cast<uint32_t>(exp > 0xffffffffLL ? 0xffffffffLL : (exp < 0 ? 0 : exp));
    }
    // A step that is not positive would keep the threshold from growing, and the loop below could
    // run to the level limit.
    if (!(step > 0) || !std::isfinite(step)) continue;
    double t = 0;
    // t is the total needed to leave the current level. With step 10, level 3 needs more than 60;
    // the rise to 4 adds 40, so the next mark is 100.
    for (int k = 1; k <= p->level; k++) t += k * step;
    int before = p->level;
    while (p->experience > std::trunc(t) && p->level < 32767) {
      LevelUp(p, p->level + 1);
      if (p->credit < 32767) p->credit++;
      t += p->level * step;
    }
    // One line per member, however many levels were gained.
    if (p->level != before) {
      rose++;
      AddResultLine(lines, g_MessageText[78], u->race ? u->race->name : "", p->level);
    }
  }
  return rose;
}

static void GiveDrop(ResultLines* lines, int item) {
  g_ItemCounts[item]++;
  const ItemRecord* r = FindItemRecord(item);
  AddResultLine(lines, g_MessageText[73], r ? r->name : "");
}

// Certain drops are given at once for each enemy. Chance drops are only collected, and one of them
// is given if no certain drop was.
int CollectDrops(ResultLines* lines) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return 0;
  int candidates[BATTLE_MAX_UNITS], n = 0, given = 0;
  auto counts = [](int item) { return g_ItemCounts[item] < 998 && FindItemRecord(item) != nullptr; };
  for (int i = b->sideCount[0]; i < b->unitCount; i++) {
    const BattleUnit* u = &b->units[i];
    const RaceRecord* race = u->race;
    if (!race || !IsBeaten(u) || race->dropItem < 0 || race->dropItem > 98) continue;
    int certain = -1;
    // Rule 200 rolls for the race's item, 201 gives it for certain and 0 to 98 names an item
    // directly; other values give nothing.
    if (u->dropRule == 200) {
      if (race->dropChance > 0 && (race->dropChance >= 100 || Random(100) < race->dropChance) &&
          counts(race->dropItem) && n < BATTLE_MAX_UNITS)
        candidates[n++] = race->dropItem;
    } else if (u->dropRule == 201) {
      certain = race->dropItem;
    } else if (u->dropRule >= 0 && u->dropRule <= 98) {
      certain = u->dropRule;
    }
    if (certain >= 0 && counts(certain)) {
      GiveDrop(lines, certain);
      given++;
    }
  }
  if (!given && n) {
    GiveDrop(lines, candidates[Random(n)]);
    given++;
  }
  return given;
}

BOOL CollectMoney(ResultLines* lines) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units || g_ScriptVars[kVarChapter] == 0) return FALSE;
  long long sum = 0;
  for (int i = b->sideCount[0]; i < b->unitCount; i++)
    if (IsBeaten(&b->units[i]) && b->units[i].race) sum += b->units[i].race->money;
  long long money = g_ScriptVars[kVarMoney];
  // The gain is cut to the room left below 32767: holding 32700 and winning 100 adds and reports
  // 67. A full purse gives 0 and no line.
  long long g = sum < 32767 - money ? sum : 32767 - money;
  if (g == 0) return FALSE;
  money += g;
  if (money > 32767) money = 32767;
  if (money < 0) money = 0;  // negative money values of the data never wrap the word
  g_ScriptVars[kVarMoney] = static_cast<WORD>(money);
  AddResultLine(lines, g_MessageText[72], static_cast<int>(g), static_cast<int>(money));
  return TRUE;
}

int MakeResultLines(ResultLines* lines) {
  WriteUnitsBack(FALSE);
  int rose = ShareExperience(lines);
  CollectDrops(lines);
  CollectMoney(lines);
  return rose;
}
