// The ice and rock walls (effect ids 117 and 118): spires shooting up around a group of units,
// and the shards that the wall sprites and other techniques throw.
#pragma once

#include "core/task.h"
#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx_core.h"

class ISprite;
struct IDDSurface;
struct EffectPrimitive;

// The walls' work record: the centre comes before the positions and the count after them.
struct WallRecord : EffectScript {
  Vec3 centre;  // the average of the positions
  Vec3 positions[TECH_MAX_POSITIONS];
  DWORD count;
  IDDSurface* texture;  // the spires' texture, held so that they find it cached
  ISprite* preload[5];
};

// One flying shard; it lives in its sprite's record block and goes with the sprite.
struct IcePiece {
  DWORD lifetimeMs;
  DWORD elapsedMs;
  Vec3 position;
  Vec3 velocity;      // units per second
  Vec3 acceleration;  // units per second squared
};

TaskSlot* TechIceWall_Start(ISprite** units, int n);
TaskSlot* TechIceWall_Create(const Vec3* positions, int n);
int TechIceWall_Frame(TaskSlot* task, UINT message, DWORD ms);
TaskSlot* TechRockWall_Start(ISprite** units, int n);
TaskSlot* TechRockWall_Create(const Vec3* positions, int n);
int TechRockWall_Frame(TaskSlot* task, UINT message, DWORD ms);

// One spire along the axis for lifetimeMs.
void Fx_IceWallPillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs);
void Fx_RockWallPillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs);
int Fx_WallPillarUpdate(TaskSlot* task, EffectPrimitive* sphere, DWORD dtMs);

// Throws shard 0..3 ("PIECE1".."PIECE4") of the file up and out of the point; a larger scale
// throws it higher.
void Fx_IcePieces(const char* spriteFile, int piece, float x, float y, float z, float scale);
// A shard sprite moving by the velocity and the acceleration for lifetimeMs; null (nothing
// allocated) when the sprite cannot be loaded.
ISprite* TechIceWall_SpawnPiece(const char* spriteFile, const char* label, DWORD lifetimeMs, const Vec3* position,
                                float vx, float vy, float vz, float ax, float ay, float az);
BOOL TechIceWall_PieceMove(ISprite* sprite, DWORD ms, DWORD_PTR piece);
// End callbacks of the "ICEWALL" and "ROCKWALL" sprites: eight shards (the rock also explodes).
void Fx_IcePieceBurst(ISprite* sprite, DWORD ms, MoverRecord* record);
void Fx_RockPieceBurst(ISprite* sprite, DWORD ms, MoverRecord* record);
