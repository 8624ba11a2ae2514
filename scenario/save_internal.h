// Shared between the save files and the File menu's slot items.
#pragma once

// Reads the 21 slot headers from disk unless this run has read them already.
void ReadSaveSlotHeaders();
