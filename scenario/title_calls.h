// The title screen's, gallery's and staff roll's operations that script sub-commands start.
#pragma once

#include "platform/sys/types.h"

struct IDDSurface;

BOOL EnterTitle();
// The gallery picture chosen for viewing, null when none.
IDDSurface* GetGalleryCg();
BOOL StartStaffRoll(int ending);
