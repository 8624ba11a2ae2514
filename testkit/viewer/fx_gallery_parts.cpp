// The effect gallery's pages of the toolkit's ready-made parts: spawners, auras, hit sparks,
// thunder, flashes, smoke and boom, each laid out over the stage's middle (7, 1, -5) between the
// two units (party at x 9, enemy at x 5).
#include "battle/battle.h"
#include "battle/stage.h"
#include "core/random.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"
#include "testkit/parts_scene.h"
#include "testkit/viewer/fx_gallery.h"

namespace {

ISprite* Unit(int i) { return g_BattleObject->units[i].sprite; }

Vec3 UnitAt(int i) {
  Vec3 p;
  Unit(i)->GetPosition(&p);
  return p;
}

}  // namespace

std::vector<FxGalleryPage> FxGalleryPartsPages() {
  return {
      // Twinkles: a burst flying out (red) and one flying in (blue), a rising ring (yellow),
      // a falling ring (green) and a spot (white), left to right.
      {"twinkles", [] {
         Fx_SpawnTwinkleBurst(3.5f, 2.0f, -5.0f, 0, 1.0f, 0);
         Fx_SpawnTwinkleBurst(5.5f, 2.0f, -5.0f, 1, 1.0f, 2);
         Fx_SpawnTwinkleRingAt(7.5f, 0.0f, -5.0f, 0, 2.0f, 1.0f, 3);
         Fx_SpawnTwinkleRingAt(9.5f, 0.0f, -5.0f, 1, -2.0f, 0.8f, 1);
         Fx_SpawnTwinkleSpot(11.0f, 2.0f, -5.0f, 1.0f, 6);
       }, {300, 800, 1500}},
      // Light sparks of codes 0 to 9 thrown up in a fan, a spark ring (orange, darkening code 9
      // beside it) and six puffs of smoke.
      {"sparks", [] {
         for (int c = 0; c < 10; ++c) {
           const Vec3 at(7.0f, 0.5f, -5.0f);
           Fx_SpawnLightSpark(1200, &at, (float)(c - 5) * 0.6f, 5.0f, 0.0f, 0.0f, -6.0f, 0.0f, c, c % 4);
         }
         Fx_SpawnSparkEmitter(4.0f, 0.0f, -5.0f, 1.0f, 2.5f, 0, 3.0f, 5);
         Fx_SpawnSparkEmitter(10.0f, 0.0f, -5.0f, 1.0f, 2.5f, 1, 3.0f, 9);
         Fx_SpawnSmoke(7.0f, 3.5f, -5.0f, 0.0f, 0.5f, 0.0f);
       }, {200, 600, 1000}},
      // Flash ring 7 of code 0 at the enemy, of code 2 at the party member (spark rings in 2D).
      {"flashring7", [] {
         Fx_SpawnFlashRing7AtSprite(Unit(1), 0);
         Fx_SpawnFlashRing7AtSprite(Unit(0), 2);
       }, {300, 1200, 2000}},
      // 64 shards of "tes.bmp" leaning up out of the enemy (3D only).
      {"shards", [] { Fx_SpawnTriangleBurst(Unit(1)); }, {100, 1000}},
      // A screen stream of twinkles from the lower left toward the upper right; the stream sets
      // its own camera, which the stage would take back, so the battle camera snaps to it too.
      {"stream", [] {
         const Vec3 target(0, 0, 0), eye(0, 0, -40);
         FxCam_SnapLookAt(&target, &eye);
         Fx_SpawnScreenTwinkleStream(1500, 160, 360, 1.0f, -0.6f);
       }, {500, 1400}},
      // Auras of codes 0 to 8 on a three by three grid, code 0 at the top left.
      {"aura", [] {
         for (int c = 0; c < 9; ++c) Fx_ElementAura(4.0f + 3.0f * (float)(c % 3), 3.6f - 2.2f * (float)(c / 3), -5.0f, c);
       }, {300, 900, 1500}},
      // The long aura variant (blue and white) and bare element lights (green, darkening).
      {"auraex", [] {
         Fx_ElementAuraEx(1500, 4.5f, 1.5f, -5.0f, 2);
         Fx_ElementAuraEx(1500, 9.5f, 1.5f, -5.0f, 6);
         Fx_ElementLight(1500, 7.0f, 3.0f, -5.0f, 1);
         Fx_ElementLightAtUnit(1500, Unit(1), 8);
       }, {300, 750, 1400}},
      // Hit sparks: the short orange kind at the enemy, the long blue one at the party member.
      {"hitsparks", [] {
         Fx_HitSparks(Unit(1), 0);
         Fx_HitSparks(Unit(0), 1);
       }, {50, 200, 500}},
      // A spiral of two turns (four times the width), a random spiral of one and a half, 2800 ms.
      {"thunder", [] {
         Fx_SpawnThunder(2800, 0.0f, 3.0f, Vec3(5.0f, 0.0f, -5.0f), 4.0f, 1.5f, 6.0f, 2.0f);
         Fx_SpawnThunderRandom(2800, 9.0f, 0.0f, -5.0f, 1.0f, 4.0f, 1.5f);
       }, {350, 1400, 2400}},
      // Ten electric arcs at the enemy as a hit of kind 13 makes them, a straight flickering bolt
      // and a bolt through a point above the middle.
      {"bolts", [] {
         for (int i = 0; i < 10; ++i)
           Fx_SpawnElectricArc(300 + (DWORD)Random(300), UnitAt(1) + Vec3(0, 0.8f, 0), (float)(Random(10) + 10) / 10.0f);
         Fx_SpawnLightningBolt(800, Vec3(8.0f, 4.0f, -5.0f), Vec3(11.0f, 0.5f, -5.0f), 1.0f, 1, 1.0f);
         Fx_SpawnBoltVia(800, Vec3(6.0f, 4.5f, -5.0f), Vec3(8.5f, 4.5f, -3.0f), Vec3(10.0f, 3.0f, -5.0f), 1.0f, 1);
       }, {100, 250, 500}},
      // The three strikes: shock (left), explosion (middle), the great strike (right).
      {"strikes", [] {
         Fx_SpawnShock(4.0f, 0.0f, -5.0f);
         Fx_SpawnExplosion3(7.0f, 0.0f, -5.0f);
         Fx_SpawnThunderStrike(10.0f, 0.0f, -5.0f);
       }, {100, 300, 700}},
      // Every flash creator: a flash disc (red, growing), shock rings facing the camera (white)
      // and standing on x (red), a band (yellow), a scrolling column (blue) and a growing column
      // (green, then code 0xB24CFF).
      {"flashes", [] {
         Fx_SpawnFlash(7.0f, 0.0f, -5.0f, 0, 1.0f, 0);
         Fx_SpawnFlashRing(4.0f, 3.0f, -5.0f, 0, 0, 0, 1.0f, 6);
         Fx_SpawnFlashRingAtUnit(Unit(1), 1, 0, 0, 1.0f, 0);
         Fx_SpawnFlashRing12(1000, 10.0f, 3.0f, -5.0f, 0, 1, 0.3f, 0.5f, 1.5f, 3);
         Fx_SpawnFlashRing24(1000, 9.0f, 0.0f, -5.0f, 3.0f, 1.0f, 0.5f, 0.8f, 2);
         Fx_SpawnFlashRing6(1000, 5.0f, 0.0f, -5.0f, 0.6f, 1.0f, 2.0f, 0.5f, 3.0f, 1);
         Fx_SpawnFlashRing6Unit(1000, 11.5f, 0.0f, -5.0f, 2.0f, 2.0f, 0.5f, 0xB24CFF);
         Fx_SpawnFlashAtUnit(Unit(0), 1, 1.0f, 4);
       }, {200, 500, 800}},
      // Red smoke from the party member to the enemy, fixed.
      {"smoke", [] { Fx_SmokeRed(UnitAt(0) + Vec3(0.8f, 1.0f, 0), UnitAt(1) + Vec3(0, 1.0f, 0), 0); }, {300, 1000, 1700}},
      // Purple smoke sweeping round the enemy: at the left turning point, the right one, back.
      {"smokesweep", [] { Fx_SmokePurple(UnitAt(0) + Vec3(0.8f, 1.0f, 0), UnitAt(1) + Vec3(0, 1.0f, 0), 1); },
       {500, 1500, 2000}},
      // A boom shot from the party member to the enemy (4 units: 400 ms), then its bursts.
      {"boom", [] { Fx_Boom(UnitAt(0) + Vec3(0, 1.0f, 0), UnitAt(1) + Vec3(0, 1.0f, 0)); }, {200, 500, 800}},
      // The picture of the golden test: a flash ring, an aura and a thunder strike.
      {"golden", [] { testkit::StartPartsGoldenScene(); }, {300}},
  };
}
