// The chant opening that the one-caster techniques share.
#include "effects/techniques/protocol.h"
#include "effects/techniques/scores.h"

void TechSolo_BeginChant(ISprite* caster) {
  Tech_PlaySound("se107");
  Tech_PlaySound("se109");
  FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
  Tech_CameraTo(500, Tech_UnitPosition(caster), 6);
}
