// The program's own resources (cursors, and later menus, dialogs, strings, bitmaps), registered
// with the platform layer once at start-up.
#pragma once

// Registers every resource; safe to call more than once.
void Res_RegisterAll();
