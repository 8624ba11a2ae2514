// The battle units on screen: sprites and motions, the per-frame sprite updater (fades, shadow,
// marks), hit reactions, popups, markers, ailment marks, status panels, the message label and
// the voices.
#include <cmath>
#include <cstdio>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/screen/basic_gadgets.h"
#include "battle/screen/number_gadgets.h"
#include "battle/screen/screen_group.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/screen/unit_gadgets.h"
#include "core/files.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/util.h"
#include "media/sound.h"
#include "media/sprite.h"

namespace {

// Keeps the sprites, shadows, motions, popups and sounds of the battle units in step with the
// units' state. LoadUnitSprites gives a unit its sprite and installs UnitSpriteUpdate on it, which
// then advances the fades and makes the shadow and the ailment marks follow the sprite. A position
// takes two steps through UnitSetPosition: a call with a point stores it and marks it pending, and
// a call with null applies it. Motions are chosen by trying animation labels in order of
// preference until the sprite accepts one. Popups, labels and lights are handed to the battle's
// gadget list, or destroyed when they cannot start.
constexpr DWORD kLoop = SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP;  // 0x19
constexpr DWORD kOnce = SPRITE_VISIBLE | SPRITE_ANIMATING;                // 9

ShadowEntry* Shadow(BattleUnit* u) { return static_cast<ShadowEntry*>(u->shadowEntry); }
int ShadowShape(const BattleUnit* u) { return u->race ? u->race->shadowSize : 2; }
float RaceHeight(const BattleUnit* u) { return u->race ? u->race->height : 0.0f; }

Vec3 SpritePos(const BattleUnit* u) {
  Vec3 p(0.0f, 0.0f, 0.0f);
  if (u->sprite) u->sprite->GetPosition(&p);
  return p;
}

// The shadow entry is hidden but kept, so LoadUnitSprites can show it again later instead of
// adding a second one.
void DropSprite(BattleUnit* u) {
  ScreenGroup_FreeSprite(&u->sprite);
  if (u->shadowEntry) Shadow(u)->shown = 0;
}

// A gadget that could not start is destroyed, never listed.
template <class G>
bool AddOrDestroy(G* gadget, bool started, int position = -1) {
  if (!gadget) return false;
  // A negative result from Add counts as a failed start too, so after false the caller must not
  // touch the gadget again.
  if (!started || !g_BattleObject || g_BattleObject->gadgets.Add(gadget, position) < 0) {
    gadget->Destroy();
    return false;
  }
  return true;
}

BOOL IdleAtEnd(ISprite* sprite, DWORD, DWORD_PTR unit) {
  // The callback serves a single hit. It is removed before the idle loop starts, so that motion
  // cannot lead back here.
  sprite->SetEndCallback(nullptr, 0);
  UnitSetIdleMotion(reinterpret_cast<BattleUnit*>(unit), kLoop, FALSE);
  return 0;
}

// The guard sprite belongs to no unit, so its own end callback has to take it out of the group and
// give up the reference.
BOOL FreeGuardSprite(ISprite* sprite, DWORD, DWORD_PTR) {
  g_ScreenGroup.RemoveSprite(sprite);
  sprite->Release();
  return 0;
}

}  // namespace

void UnitSetPosition(BattleUnit* u, const Vec3* position) {
  if (!u) return;
  if (position) {
    u->position = *position;
    // Neither sprite nor shadow moves yet: the flag makes UnitSpriteUpdate apply the point on its
    // next run, unless a call with null does so earlier.
    u->positionPending = 1;
    return;
  }
  u->positionPending = 0;
  if (u->sprite) u->sprite->SetPosition(u->position);
  BattleObject* b = g_BattleObject;
  // shadowX and shadowZ hold the place where the shadow was last put. Height is left out of the
  // test, so a purely vertical move does not touch the entry.
  if ((u->position.x != u->shadowX || u->position.z != u->shadowZ) && b && b->shadowGadget && u->shadowEntry) {
    b->shadowGadget->SetEntry(Shadow(u), u->present, ShadowShape(u), &u->position, 1.0f, 1.0f);
    u->shadowX = u->position.x;
    u->shadowZ = u->position.z;
  }
}

// May be called again during a battle: sprites and shadow entries that exist are reused. FALSE
// means that at least one expected unit has no sprite, but the remaining units are still set up.
BOOL LoadUnitSprites(const MapInfoRecord* stage) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return FALSE;
  BOOL ok = TRUE;
  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    // A summon slot loses its sprite as soon as its unit is down, while a fallen party member
    // keeps one for its FAINT motion.
    if (!UnitIsPresent(u) || (UnitIsSummonSlot(u) && !UnitIsAlive(u, TRUE))) {
      DropSprite(u);
      continue;
    }
    const int number = u->race ? u->race->sprite : 0;
    if (!u->sprite) {
      char name[32];
      std::snprintf(name, sizeof name, "char%02d.spk", number);
      u->sprite = g_ScreenGroup.LoadSprite(name);
    }
    if (!u->sprite || !UnitSetIdleMotion(u, kLoop, TRUE)) {
      DropSprite(u);
      // A fallen enemy has no idle motion: leaving it out is no failure.
      const bool downEnemy = !UnitIsPartySide(u) && !UnitIsAlive(u, TRUE);
      const bool silent = u->raceId == 65 && u->leader == 0;
      if (!downEnemy && !silent) {
        WriteLog("%s load sprite. (%d:%d:%s)", "Failed", u->raceId, number, u->race ? u->race->name : "");
        ok = FALSE;
      }
      continue;
    }
    u->sprite->SetUpdateCallback(UnitSpriteUpdate, reinterpret_cast<DWORD_PTR>(u));
    if (b->shadowGadget) {
      if (!u->shadowEntry) u->shadowEntry = b->shadowGadget->AddEntry(0, ShadowShape(u), &u->position, 0.0f, 0.0f);
      else Shadow(u)->shown = 1;
    }
    UnitSetPosition(u, nullptr);
  }
  g_ScreenGroup.Sort();
  int n = 0;
  for (BattleUnit* f : b->front) n += f != nullptr;
  int i = 0;
  for (BattleUnit* f : b->front) {
    if (!f) continue;
    Vec3 p = stage ? Vec3(stage->partyOrigin.x, stage->partyOrigin.y, stage->partyOrigin.z) : f->position;
    // Members stand 2 apart along z, centred on the base point: three get -2, 0 and +2, two get -1
    // and +1, and a single one stays on it.
    if (n > 1) p.z += ((1.0f - (float)n) / 2.0f + (float)i) * 2.0f;
    // The first call stores the point and the second applies it at once, so sprite and shadow are
    // in place before the rebuild below and nothing stays pending.
    UnitSetPosition(f, &p);
    UnitSetPosition(f, nullptr);
    ++i;
  }
  if (b->shadowGadget) b->shadowGadget->Rebuild();
  return ok;
}

// A label whose numbered entry is set is a format string that takes number as its single integer;
// the others are copied as they are. A null numbered array means that no label takes the number.
BOOL PlayFirstAnimation(ISprite* sprite, DWORD flags, int count, const char* const* labels, const BOOL* numbered,
                        int number) {
  if (!sprite) return FALSE;
  for (int i = 0; i < count; ++i) {
    char label[32];
    if (numbered && numbered[i]) std::snprintf(label, sizeof label, labels[i], number);
    else std::snprintf(label, sizeof label, "%s", labels[i]);
    if (sprite->SetAnimation(label, flags, 0)) return TRUE;
  }
  return FALSE;
}

// Kind selects a row of labels, and number matters only to those with a %d. Kind 2 with number 3
// tries ATTACK3, CAST3, ATTACK1 and then STAND.
BOOL UnitSetActionMotion(ISprite* sprite, DWORD flags, int kind, int number) {
  struct Kind {
    int count;
    const char* labels[4];
    BOOL numbered[4];
  };
  // The order within a row is the order of preference, with STAND as the last resort. The count
  // must match the labels given, because the unused places are null pointers.
  static const Kind kKinds[7] = {
      {2, {"ENTER", "STAND"}, {0, 0}},
      {3, {"DAMAGE2", "DAMAGE", "STAND"}, {0, 0, 0}},
      {4, {"ATTACK%d", "CAST%d", "ATTACK1", "STAND"}, {1, 1, 0, 0}},
      {4, {"CAST1", "CAST", "ATTACK1", "STAND"}, {0, 0, 0, 0}},
      {2, {"ARIA%d", "STAND"}, {1, 0}},
      {2, {"FAINT", "STAND"}, {0, 0}},
      {2, {"VICTORY", "STAND"}, {0, 0}},
  };
  if (kind < 0 || kind > 6) return FALSE;
  const Kind& k = kKinds[kind];
  return PlayFirstAnimation(sprite, flags, k.count, k.labels, k.numbered, number);
}

BOOL UnitStopMotion(BattleUnit* u) {
  if (!u || !u->motion) return FALSE;
  // The sprite returns to the unit's stored position, whatever offset the stopped motion left it
  // with.
  if (u->sprite) u->sprite->SetPosition(u->position);
  IMotionGadget* motion = u->motion;
  u->motion = nullptr;
  motion->Kill();
  return TRUE;
}

BOOL UnitSetIdleMotion(BattleUnit* u, DWORD flags, BOOL stop) {
  if (!u || !u->sprite) return FALSE;
  if (stop) UnitStopMotion(u);
  ISprite* s = u->sprite;
  // Being down outranks the status bits, and among those stone comes before frozen and sleep. A
  // sprite that lacks the label for one state falls through to the next check and finally to
  // STAND.
  if (!UnitIsAlive(u, TRUE)) {
    if (!UnitIsPartySide(u)) return FALSE;
    return s->SetAnimation("FAINT", flags, 0) || s->SetAnimation("STAND", flags, 0);
  }
  if ((u->status & STATUS_STONE) && s->SetAnimation("STONE", flags, 0)) return TRUE;
  if ((u->status & STATUS_FROZEN) && s->SetAnimation("FREEZE", flags, 0)) return TRUE;
  if ((u->status & STATUS_SLEEP) && s->SetAnimation("SLEEP", flags, 0)) return TRUE;
  return s->SetAnimation("STAND", flags, 0);
}

BOOL UnitSetDamageMotion(BattleUnit* u, DWORD flags, int kind, BOOL stop) {
  if (!u || !u->sprite) return FALSE;
  if (stop) UnitStopMotion(u);
  // A fallen, frozen or petrified unit does not flinch but keeps its idle pose. The motion is
  // stopped here even if the caller passed FALSE for stop, and a fallen enemy yields FALSE.
  if (!UnitIsAlive(u, TRUE) || (u->status & (STATUS_FROZEN | STATUS_STONE))) return UnitSetIdleMotion(u, flags, TRUE);
  ISprite* s = u->sprite;
  if (kind == 0 && s->SetAnimation("DEFENSE", flags, 0)) return TRUE;
  // Kind 2 prefers BAKE and falls back to DAMAGE like the other nonzero kinds; kind 0 never uses
  // DAMAGE.
  if (kind == 2 && s->SetAnimation("BAKE", flags, 0)) return TRUE;
  if (kind != 0 && s->SetAnimation("DAMAGE", flags, 0)) return TRUE;
  return s->SetAnimation("STAND", flags, 0);
}

// damageKind picks the pose, hitKind the effect around it, and ms goes to the motion gadget. A
// hitKind of -1 shows the guard sprite without applying a hit here, other negative values apply
// the hit and stop there, and values from 0 up apply it and add an effect.
BOOL UnitHitReaction(BattleUnit* u, int damageKind, DWORD ms, int hitKind) {
  BattleObject* b = g_BattleObject;
  if (!u || !u->sprite || !b) return FALSE;
  DWORD flags = kLoop;
  // Read before the damage motion is set, because that stops the running motion and moves the
  // sprite back. The effects appear where the unit is seen at this moment.
  const Vec3 at = SpritePos(u);
  if (hitKind == -1) {
    if (ISprite* guard = g_ScreenGroup.LoadSprite("defense.spk")) {
      guard->SetPosition(at);
      // Once the animation runs, its end callback frees the sprite. If it cannot start, no end
      // would ever come, so the sprite is freed at once.
      if (guard->SetAnimation("DEFENSE", kOnce, 0)) {
        guard->SetEndCallback(FreeGuardSprite, 0);
      } else {
        ISprite* drop = guard;
        ScreenGroup_FreeSprite(&drop);
      }
    }
    flags = kOnce;
    // The pose plays once, and IdleAtEnd then returns the unit to its idle loop.
    u->sprite->SetEndCallback(IdleAtEnd, reinterpret_cast<DWORD_PTR>(u));
  } else if (hitKind < 0) {
    ApplyEffectHit();
    return TRUE;
  } else {
    ApplyEffectHit();
    flags = kOnce;
    int kind = hitKind;
    // The flash ring needs real-time 3D. Without it, kinds 10 to 12 are reduced to the plain light
    // of kind 0 before the ring test below.
    if (!b->realTime3D && kind >= 10 && kind <= 12) kind = 0;
    if (kind >= 10 && kind <= 12) {
      static const float kAxes[3][3] = {{1.0f, 0.0f, 0.0f}, {1.0f, 0.01f, -0.5f}, {1.0f, -0.01f, 0.5f}};
      const float* a = kAxes[kind - 10];
      Fx_SpawnFlashRing(at.x, at.y, at.z, a[0], a[1], a[2], 1.0f, 0);
      // After the ring the kind becomes 0, so the next branch adds the light as well.
      kind = 0;
    }
    if (kind < 10) {
      ILightGadget* light = new (std::nothrow) ILightGadget;
      if (light) AddOrDestroy(light, light->Start(&at, kind) != 0);
    } else if (kind == 13) {
      for (int i = 0; i < 10; ++i)
        Fx_SpawnElectricArc(300 + (DWORD)Random(300), at, (float)(Random(10) + 10) / 10.0f);
    } else if (kind >= 100 && kind <= 120 && !Fx_IsRunning()) {
      u->sprite->user = (DWORD_PTR)(u->race ? u->race->sprite : 0);
      // Kinds 100 to 120 map to table entries 21 to 41, so 105 starts entry 26. The sprite's user
      // value must be set before the call, which receives the sprite.
      if (TechStart2 start = g_TechniqueEffectTable[21 + kind - 100].two) start(&u->sprite, 1);
    }
  }
  // The second try uses kind 1, so a sprite with neither DEFENSE nor STAND can still show DAMAGE.
  if (!UnitSetDamageMotion(u, flags, damageKind, TRUE)) UnitSetDamageMotion(u, kOnce, 1, TRUE);
  if (u->motion && !u->motion->IsDead()) return u->motion->Restart(ms);
  IMotionGadget* motion = new (std::nothrow) IMotionGadget;
  return motion && AddOrDestroy(motion, motion->Attach(u, ms) != 0);
}

// A value of 0x7FFFFFFF asks for the image instead of a number. With 12 and 0x7FFFFFFF and styles
// of -1, the unit gets the number 12 in style 1, raised by 0.45, and the image at the height of
// its race.
BOOL ShowUnitPopups(BattleUnit* u, int first, int second, int count, int firstStyle, int secondStyle) {
  BattleObject* b = g_BattleObject;
  if (!u || !b) return FALSE;
  count = ClampInt(count, 1, 2);
  const float h = RaceHeight(u);
  const int values[2] = {first, second};
  const int styles[2] = {firstStyle, secondStyle};
  BOOL ok = TRUE;
  for (int i = 0; i < count; ++i) {
    float height = h;
    // Of two popups the first is lifted to keep it clear of the second, and further when the
    // second is the image.
    if (count == 2 && i == 0) height += second == 0x7FFFFFFF ? 0.45f : 0.3f;
    IPopupGadget* popup = new (std::nothrow) IPopupGadget(b->realTime3D);
    if (!popup) return FALSE;
    BOOL made;
    if (values[i] == 0x7FFFFFFF) {
      made = popup->CreateImage(&u->position, height, 1500);
    } else {
      int style = styles[i];
      // A negative style is chosen from the sign: 0 for zero, 1 for a positive and 2 for a
      // negative value. The number itself is drawn without its sign.
      if (style < 0) style = values[i] == 0 ? 0 : (values[i] > 0 ? 1 : 2);
      made = popup->CreateNumber(&u->position, values[i] < 0 ? -values[i] : values[i], height, style, 1500);
    }
    // AddOrDestroy stands before the && so that the second popup is still handled after the first
    // has failed.
    ok = AddOrDestroy(popup, made != 0) && ok;
  }
  return ok;
}

// which is 0 for the cursor sprite and 1 for the cursor image; a negative index hides it. A given
// point takes precedence over the unit's place, and the unit is then not checked at all.
BOOL ShowUnitMarker(int which, int index, const Vec3* point) {
  BattleObject* b = g_BattleObject;
  if (!b || (which != 0 && which != 1)) return FALSE;
  BOOL shown = index >= 0;
  Vec3 at(0.0f, 0.0f, 0.0f);
  if (point) {
    at = *point;
  } else if (shown) {
    BattleUnit* u = GetBattleUnit(index);
    if (!u || !UnitIsPresent(u)) shown = FALSE;
    else at = Vec3(u->position.x, u->position.y + RaceHeight(u), u->position.z);
  }
  if (which == 0) {
    if (ISprite* c = b->cursorSprite) {
      if (shown) c->SetPosition(at);
      c->SetVisible(shown);
      c->SetAnimating(shown);
    }
  } else if (IImageGadget* m = b->cursorImage) {
    if (shown) m->SetPos(&at);
    m->SetVisible(shown);
  }
  // Hiding counts as success, so an absent unit gives FALSE although its marker has been properly
  // hidden.
  return shown || index < 0;
}

void UnitHideAilments(BattleUnit* u) {
  if (u) SafeDestroy(&u->ailments);
}

void UnitShowAilments(BattleUnit* u) {
  BattleObject* b = g_BattleObject;
  if (!b || !u || !b->ailmentDisplay || !UnitIsPresent(u) || !u->sprite || UnitIsSummonSlot(u)) return;
  // A fallen unit shows the down mark alone, in place of its other ailments. The next line removes
  // that mark for enemies, so a fallen enemy ends up with no bits and loses its gadget.
  uint16_t bits = UnitIsAlive(u, TRUE) ? u->status : STATUS_DOWN;
  if (!UnitIsPartySide(u)) bits &= (uint16_t)~STATUS_DOWN;
  if (!bits) {
    UnitHideAilments(u);
    return;
  }
  if (!u->ailments) u->ailments = new (std::nothrow) IAilmentGadget;
  if (!u->ailments) return;
  const Vec3 p = SpritePos(u);
  const Vec3 at(p.x, p.y + RaceHeight(u), p.z);
  u->ailments->SetPos(&at);
  u->ailments->SetStatus(bits);
}

void SetAilmentDisplay(BOOL on) {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  // Must be set before the loop, because UnitShowAilments does nothing while the flag is off.
  b->ailmentDisplay = on;
  for (int i = 0; b->units && i < b->unitCount; ++i) {
    if (on) UnitShowAilments(&b->units[i]);
    else UnitHideAilments(&b->units[i]);
  }
}

BOOL UpdateStatusPortraits() {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return FALSE;
  for (int i = 0; i < b->sideCount[0] && i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    if (UnitIsSummonSlot(u) || !u->statusPanel) continue;
    // Face 2 is for a fallen unit and face 1 for one with a status bit within 0xFE. Bit 0 and the
    // upper byte leave the face at 0.
    const int face = !UnitIsAlive(u, TRUE) ? 2 : ((u->status & 0xFE) ? 1 : 0);
    u->statusPanel->LoadPortrait(u->present, face);
  }
  // The row is the number of panels less one, the column the panel's turn: two panels stand at x
  // 72 and 360. Both loops use the same test, so n is at least 1 when it is used, and it must not
  // exceed 3.
  static const int kX[3][3] = {{212, 0, 0}, {72, 360, 0}, {2, 216, 430}};
  int n = 0;
  for (BattleUnit* f : b->front) n += f && f->statusPanel;
  int i = 0;
  for (BattleUnit* f : b->front) {
    if (!f || !f->statusPanel) continue;
    f->statusPanel->SetPos(kX[n - 1][i++], 368);
  }
  return TRUE;
}

BOOL ShowStatusPanels(BOOL show) {
  BattleObject* b = g_BattleObject;
  if (!b) return FALSE;
  if (show) {
    for (BattleUnit* f : b->front) {
      if (!f || !f->statusPanel) continue;
      f->statusPanel->SetValues(f->hp, f->mp);
      b->gadgets.Add(f->statusPanel, 0);
    }
    if (b->panelGadget) {
      // Without real-time 3D the tag alone changes and the gadget list is left as it is, both here
      // and when hiding.
      b->panelGadget->SetTag(1);
      if (b->realTime3D) b->gadgets.Add(b->panelGadget, 0);
    }
    return TRUE;
  }
  if (b->panelGadget) {
    b->panelGadget->SetTag(0);
    if (b->realTime3D) b->gadgets.Remove(b->panelGadget);
  }
  // Showing covers the front members, but hiding goes through the whole party side, so the panel
  // of a member who has left the front is removed too.
  for (int i = 0; b->units && i < b->sideCount[0] && i < b->unitCount; ++i)
    if (b->units[i].statusPanel) b->gadgets.Remove(b->units[i].statusPanel);
  return TRUE;
}

BOOL ShowBattleMessage(const char* text) {
  BattleObject* b = g_BattleObject;
  if (!b || !text || !*text) return FALSE;
  // The search runs from the end of the list and removes one timed label, so a new message
  // replaces the last one. Labels with an endless life of 0xFFFFFFFF are passed over.
  for (int i = b->gadgets.GetCount() - 1; i >= 0; --i) {
    IGadget* g = b->gadgets.GetAt(i);
    // The user value tells the gadget's kind, and the cast below is valid only after this test.
    if (g && g->user == kLabelGadgetKind && !g->IsDead()) {
      ILabelGadget* label = static_cast<ILabelGadget*>(g);
      if (label->GetLife() != 0xFFFFFFFFu) {
        label->Kill();
        break;
      }
    }
  }
  ILabelGadget* label = new (std::nothrow) ILabelGadget;
  if (!label) return FALSE;
  const BOOL made = label->CreateText(8, 12, 29, text);
  if (made) label->SetLife(1000);
  return AddOrDestroy(label, made != 0);
}

// In the fade arrays slot 0 rises to full and slot 1 falls to nothing; a time of 0 means that the
// slot is idle. The result is 1 on every path.
BOOL UnitSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR param) {
  BattleUnit* u = reinterpret_cast<BattleUnit*>(param);
  BattleObject* b = g_BattleObject;
  if (!u || !b) return 1;
  if (u->fadeTime[0] || u->fadeTime[1]) {
    if (!u->sprite) {
      u->fadeTime[0] = u->fadeTime[1] = u->fadeElapsed[0] = u->fadeElapsed[1] = 0;
    } else {
      int alpha = 255;
      for (int k = 0; k < 2; ++k) {
        if (!u->fadeTime[k]) continue;
        // The sum stops at the duration, so a long frame cannot wrap the 16-bit word.
        const DWORD sum = (DWORD)u->fadeElapsed[k] + ms;
        u->fadeElapsed[k] = (uint16_t)(sum < u->fadeTime[k] ? sum : u->fadeTime[k]);
        // After 100 of 400 ms this gives 63 for slot 0, and slot 1 turns it into 192. If both
        // slots run, the value of slot 1 wins.
        int a = (int)((double)u->fadeElapsed[k] * 255.0 / u->fadeTime[k]);
        if (k == 1) a = 255 - a;
        alpha = ClampInt(a, 0, 255);
        if (u->fadeElapsed[k] >= u->fadeTime[k]) u->fadeTime[k] = u->fadeElapsed[k] = 0;
      }
      sprite->SetAlpha(alpha);
      // The blend mode goes back to 0 only when no fade is left, after the final alpha has been
      // set.
      if (!u->fadeTime[0] && !u->fadeTime[1]) sprite->SetBlendMode(0);
    }
  }
  float scale = 1.0f;
  bool shadowChanged = false;
  for (int k = 0; k < 2; ++k) {
    if (!u->shadowFadeTime[k]) continue;
    const DWORD sum = (DWORD)u->shadowFadeElapsed[k] + ms;
    u->shadowFadeElapsed[k] = (uint16_t)(sum < u->shadowFadeTime[k] ? sum : u->shadowFadeTime[k]);
    float s = (float)u->shadowFadeElapsed[k] / (float)u->shadowFadeTime[k];
    if (k == 1) s = 1.0f - s;
    scale = ClampFloat(s, 0.0f, 1.0f);
    if (u->shadowFadeElapsed[k] >= u->shadowFadeTime[k]) u->shadowFadeTime[k] = u->shadowFadeElapsed[k] = 0;
    shadowChanged = true;
  }
  Vec3 read = u->position;
  bool placeShadow = shadowChanged;
  if (u->positionPending) {
    UnitSetPosition(u, nullptr);
  } else if (u->shadowEntry && u->sprite) {
    // A motion can move the sprite away from the unit's stored position, so the shadow follows the
    // sprite's own place.
    u->sprite->GetPosition(&read);
    if (read.x != u->shadowX || read.z != u->shadowZ) placeShadow = true;
  }
  // A pending move has just written the shadow with a last argument of 1. While a shadow fade
  // runs, the entry is written again here with the scale of the fade, and a scale of 0 hides it.
  if (placeShadow && u->shadowEntry) {
    u->shadowX = read.x;
    u->shadowZ = read.z;
    if (b->shadowGadget)
      b->shadowGadget->SetEntry(Shadow(u), u->present && scale != 0.0f, ShadowShape(u), &read, 1.0f, scale);
  }
  if (u->ailments && u->sprite) {
    const Vec3 p = SpritePos(u);
    const Vec3 at(p.x, p.y + RaceHeight(u), p.z);
    u->ailments->SetPos(&at);
  }
  return 1;
}

BOOL PlayBattleSe(const char* name) {
  static DWORD volume = 0xFFFFFFFFu;
  static LONG attenuation = 0;
  if (!name || !*name) return FALSE;
  // The attenuation is worked out again only when the setting changes; the initial value of volume
  // forces this on the first call.
  if (volume != g_SoundVolume) {
    volume = g_SoundVolume;
    // Maps a percentage to DirectSound's scale in hundredths of a decibel, from -10000 for silence
    // to 0 for full volume: 75 gives -2500.
    attenuation = (LONG)(volume * 10000 / 100) - 10000;
  }
  return DS_PlayFile(ResolvePath(7, name), attenuation, nullptr, nullptr) != 0;
}

// The unit is only tested for null. The file name comes from the race passed in, the kind, the
// variant and the battle's specialVictory, which counts as 0 without a battle.
BOOL PlayRaceVoice(int race, int kind, int variant, const BattleUnit* unit) {
  if (!unit) return FALSE;
  char name[16];
  if (!RaceVoiceName(race, kind, variant, g_BattleObject ? g_BattleObject->specialVictory : 0, name, sizeof name))
    return FALSE;
  return PlayBattleSe(name);
}

BOOL PlayUnitVoice(int index, int kind, int variant) {
  BattleUnit* u = GetBattleUnit(index);
  return u ? PlayRaceVoice(u->raceId, kind, variant, u) : FALSE;
}
