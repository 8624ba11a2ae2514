#include "platform/sys/types.h"
BOOL ScriptPartySystem(int, const int32_t*, DWORD*) { return 1; }
