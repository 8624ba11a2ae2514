// The frame that the target-list effects of this folder share: a record of the stored positions
// with the keeper sprites and sound loop an effect may hold, the darkened scene they play under,
// and the common head and destroy of their frame procedures.
#pragma once

#include "effects/techniques/protocol.h"
#include "platform/dsound/dsound.h"

class ISprite;
struct TaskSlot;

#define TECH_LIST_KEEPERS 4

struct TechListRecord : PositionsRecord {
  ISprite* keepers[TECH_LIST_KEEPERS];  // hidden, so the particles' sprite files stay loaded
  LPDIRECTSOUNDBUFFER loop;             // a looping sound the effect holds, or none
  DWORD flag;                           // a one-shot of the effect's own
};

// The effect's work for one update; 0 ends the effect.
typedef int (*TechListScore)(TechListRecord* r, DWORD ms);

// The creator: refuses while an effect runs or without a task, stores the positions, loads the
// keepers (a null-ended list, at most four) and starts the frame procedure.
TaskSlot* TechList_Create(const Vec3* positions, int n, const char* const* keepers, EffectFrameProc frame);
// The common frame head: time, the update's score, and on destroy the loop stopped, the keepers
// released, the record freed and the running flag cleared.
int TechList_Frame(TaskSlot* task, UINT message, DWORD ms, TechListScore score);

// Step 0's camera save and darkening of the scene to 0.35.
void TechList_Darken();
// The fade back to the saved scene colour over 300 ms.
void TechList_Brighten();
// The last step: past 500 ms restores the scene colour and gives 0.
int TechList_Settle(TechListRecord* r);
// 32 light sparks of 400 ms out of q in any direction at 4 to 8 units per second; colour -1
// picks red, orange or white for each.
void TechList_SparkBurst(const Vec3& q, int colour);
