// The scene of the toolkit parts' golden picture, shared by its test and the effect gallery: a
// red shock ring lying at (5, 1, -5), a yellow aura at (7, 2, -5) and the great thunder strike
// at (9, 0, -5), dumped 300 ms after the start on the settled effect stage.
#pragma once

namespace testkit {

void StartPartsGoldenScene();

}  // namespace testkit
