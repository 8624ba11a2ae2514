// The toolkit parts' golden scene.
#include "testkit/parts_scene.h"

#include "effects/toolkit/fx.h"

namespace testkit {

void StartPartsGoldenScene() {
  Fx_SpawnFlashRing(5.0f, 1.0f, -5.0f, 0, 1, 0, 1.0f, 0);
  Fx_ElementAura(7.0f, 2.0f, -5.0f, 3);
  Fx_SpawnThunderStrike(9.0f, 0.0f, -5.0f);
}

}  // namespace testkit
