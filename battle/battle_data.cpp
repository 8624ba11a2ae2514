// The running battle's stage table: mapinfo.dat loaded into the battle object.
#include "battle/battle.h"

#include "core/log.h"

// Loads, frees and searches the stage table held inside the running battle object; without a
// battle, loading logs a failure and returns FALSE, freeing does nothing and both lookups return
// null.
BOOL LoadMapInfo() {
  if (!g_BattleObject) {
    WriteLog("%s load mapinfo.", "Failed");
    return FALSE;
  }
  return LoadMapInfoTable(&g_BattleObject->mapInfo);
}

void FreeMapInfo() {
  if (g_BattleObject) FreeMapInfoTable(&g_BattleObject->mapInfo);
}

MapInfoRecord* FindMapInfo(int mapNumber) {
  return g_BattleObject ? FindMapInfoIn(&g_BattleObject->mapInfo, mapNumber) : nullptr;
}

MapInfoRecord* CurrentMapInfo() { return g_BattleObject ? FindMapInfo(g_BattleObject->stageMap) : nullptr; }
