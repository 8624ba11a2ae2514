// The battle units on screen: their sprites and motions, the sprite updater with its fades and
// shadow, hit reactions, popups, markers, ailment marks, status panels, the message label and
// the battle voices.
#pragma once

#include "battle/battle.h"
#include "battle/unit_stage.h"
#include "platform/sys/types.h"

class ISprite;

void UnitSetPosition(BattleUnit* unit, const Vec3* position);
BOOL LoadUnitSprites(const MapInfoRecord* stage);
BOOL UnitSetActionMotion(ISprite* sprite, DWORD flags, int kind, int number);
BOOL PlayFirstAnimation(ISprite* sprite, DWORD flags, int count, const char* const* labels,
                        const BOOL* numbered, int number);
BOOL UnitSetDamageMotion(BattleUnit* unit, DWORD flags, int kind, BOOL stop);
BOOL UnitStopMotion(BattleUnit* unit);
BOOL UnitHitReaction(BattleUnit* unit, int damageKind, DWORD ms, int hitKind);
BOOL ShowUnitPopups(BattleUnit* unit, int first, int second, int count, int firstStyle, int secondStyle);
BOOL ShowUnitMarker(int which, int index, const Vec3* point);
void UnitShowAilments(BattleUnit* unit);
void UnitHideAilments(BattleUnit* unit);
void SetAilmentDisplay(BOOL on);
BOOL UpdateStatusPortraits();
BOOL ShowStatusPanels(BOOL show);
BOOL ShowBattleMessage(const char* text);
BOOL UnitSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR unit);
BOOL PlayRaceVoice(int race, int kind, int variant, const BattleUnit* unit);
BOOL PlayUnitVoice(int index, int kind, int variant);
// 1 when the sound started.
BOOL PlayBattleSe(const char* name);
