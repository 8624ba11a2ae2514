// Shared helpers of the party's source files.
#pragma once

#include "scenario/party.h"

// Runs the new-game initialisation when the party was never initialised (player 1's id is 0).
void EnsurePlayerData();
// Adds one to an item's count (ids 1..98 only), at most 999.
void ReturnItemToInventory(int item);
// Whether a record can bring a down player back (kind 1 or 2 with the revive bit).
inline BOOL RecordRevives(const ItemRecord* r) {
  return (r->kind == ITEM_KIND_ATTACK || r->kind == ITEM_KIND_RECOVERY) && (r->bitsB & 0x1);
}
