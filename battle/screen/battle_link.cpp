// The battle screen's view of the running battle.
#include "battle/screen/battle_link.h"

// No battle object is linked yet, which reads as no battle running.
DWORD BattleScreen_RealTime() { return 1; }
