// The battle effect toolkit's operations that the scenario calls.
#pragma once

struct IDDSurface;
struct TaskSlot;

// Starts the screen shatter transition over the picture; null when no task slot is free.
TaskSlot* FxShatter_Start(IDDSurface* picture);
