// The program's own resources: cursors, the main menu and its accelerators, the dialog templates,
// the icon and the numbered bitmaps, registered with the platform layer once at start-up.
#pragma once

// Registers every resource; safe to call more than once.
void Res_RegisterAll();
