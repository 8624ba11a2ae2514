// Stand-ins for the scenario engine's calls from the application shell: they do nothing, report
// "not consumed" for messages and "present" for passes, so the shell runs without a scenario.
#include "scenario/scenario_calls.h"

WORD g_ScriptVars[SCRIPT_VAR_COUNT];

// ---- the script menus and team screens, until each is built ----
// They do only what the interpreter needs: each command reports whether the frame ends as its
// table says when nothing is shown, and text passes whole.
#include "core/util.h"
#include "media/surface.h"
#include "scenario/adventure.h"
#include "scenario/adventure_state.h"
#include "scenario/menu_calls.h"
#include "scenario/script.h"
#include "ui/menu.h"


