// The field walk's operations that script sub-commands call (entering, leaving, events,
// encounters, the camera and scenery).
#pragma once

#include <cstdint>

#include "platform/sys/types.h"

// Builds the field for map\<name>.map with the party on (column, row); 0 when it cannot.
BOOL Field_Load(const char* name, int32_t column, int32_t row);
void Field_RequestLeave();
void Field_AddEvent(int32_t column, int32_t row, int32_t id, int32_t visible);
void Field_AddEventEx(int32_t column, int32_t row, int32_t varIndex, int32_t bit);
void Field_RemoveEvent(int32_t id);  // 0 removes all
void Field_SetEncounter(int32_t rate, int32_t steps, const char* label);
void Field_PlaceParty();
void Field_SetCameraYaw(int32_t degrees);
void Field_TurnCamera(int32_t degrees);
void Field_AddCellSprite(int32_t column, int32_t row, const char* name);
