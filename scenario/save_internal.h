// Shared between the save files, the File menu's slot items and the gallery file.
#pragma once

// Reads the 21 slot headers from disk unless this run has read them already.
void ReadSaveSlotHeaders();
// Makes the folder of a save file's path when it is missing (a fresh install has none).
void MakeSaveFolder(const char* path);
