// Terrain maps ("MAP" files): the cell record in its file layout, materials, placed models, the
// water surface, the map object with its load, lighting, rendering and water, and the
// device-free half of the load that builds everything from bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/d3d_state.h"
#include "world/model.h"

#define MAP_HEADER_BYTES 0x108
#define MAP_CELL_BYTES 412
#define MAP_MAX_SIDE 256

// One cell as the file holds it; the load fills the computed fields in place.
struct MapCell {
  float cornerHeight[4];
  Vec3 cornerPos[4];  // computed: turned by the map's angle
  uint32_t cornerColour[4];
  int32_t walkable;
  int32_t topMaterial;
  int32_t topUV[4][2];
  int32_t topSplit;
  int32_t eastMaterial;
  int32_t southMaterial;
  int32_t eastUV[4][2];
  int32_t southUV[4][2];
  int32_t eastSplit;
  int32_t southSplit;
  float centerHeight;
  uint32_t unused0;
  int32_t modelSlot;
  Vec3 modelOffset;
  float modelAngle[3];  // degrees
  float modelScale;
  uint32_t unused1;
  int32_t waterFlag;
  Vec3 cornerNormal[4];  // computed for corners shared with the grid's interior
  int32_t cornerSmooth[4];
  uint32_t faceColour[4][6];  // top a, top b, east a, east b, south a, south b
};
static_assert(sizeof(MapCell) == MAP_CELL_BYTES, "MapCell is the file's cell record");
static_assert(offsetof(MapCell, cornerPos) == 0x010 && offsetof(MapCell, cornerColour) == 0x040 &&
                  offsetof(MapCell, walkable) == 0x050 && offsetof(MapCell, topMaterial) == 0x054 &&
                  offsetof(MapCell, topUV) == 0x058 && offsetof(MapCell, topSplit) == 0x078 &&
                  offsetof(MapCell, eastMaterial) == 0x07C && offsetof(MapCell, southMaterial) == 0x080 &&
                  offsetof(MapCell, eastUV) == 0x084 && offsetof(MapCell, southUV) == 0x0A4 &&
                  offsetof(MapCell, eastSplit) == 0x0C4 && offsetof(MapCell, southSplit) == 0x0C8 &&
                  offsetof(MapCell, centerHeight) == 0x0CC && offsetof(MapCell, modelSlot) == 0x0D4 &&
                  offsetof(MapCell, modelOffset) == 0x0D8 && offsetof(MapCell, modelAngle) == 0x0E4 &&
                  offsetof(MapCell, modelScale) == 0x0F0 && offsetof(MapCell, waterFlag) == 0x0F8 &&
                  offsetof(MapCell, cornerNormal) == 0x0FC && offsetof(MapCell, cornerSmooth) == 0x12C &&
                  offsetof(MapCell, faceColour) == 0x13C,
              "MapCell field offsets");

struct MapMaterial {
  IDirect3DVertexBuffer7* vertexBuffer;
  int32_t vertexCount;
  IDDSurface* texture;
  D3DMATERIAL7 material;
  int32_t flags;  // bit 0: black texels transparent
};

struct MapModelInstance {
  IModelBase* model;
  Vec3 position;
  float rotation[3];  // radians about x, y, z
  float scale;
  D3DMATRIX world;
};

// A water vertex's source: the cell corner it stands on.
struct MapWaterSource {
  int16_t column, row, corner;
};
static_assert(sizeof(MapWaterSource) == 6, "MapWaterSource is 6 bytes");

struct MapWater {
  MapWaterSource* sources;
  int32_t sourceCount;
  LVertex2* vertices;
  int32_t vertexCount;
  uint16_t* indices;
  int32_t indexCount;
  int32_t mirror;
  float height;
  IDDSurface* target;   // square render target with its own z-buffer: the reflection
  IDDSurface* texture;  // same size and format: a copy of target, drawn on the water
};

struct MapVertexList {
  MapVertex* vertices;
  int32_t count, capacity;
};

// Width and height of a material's texture, for the device-free half.
struct MapTextureSize {
  int32_t width, height;
};

struct MapLoadContext {
  uint8_t* file;  // LoadFile's block (null when the caller owns the bytes)
  const uint8_t* data;
  size_t size;
  const char* name;
  const uint8_t* materialRecords;
  const uint8_t* modelRecords;
  const uint8_t* cellRecords;
  int32_t materialRecordBytes, modelRecordBytes, cellRecordBytes;
  int32_t version;
  float originX, originZ;
  MapVertexList* lists;  // one per material
  int32_t listCount;
  const MapTextureSize* textureSizes;  // device-free: entry i - 1 for material i
  int32_t textureSizeCount;
  int32_t badMaterialLogged;
};

struct IMap {
  IModelBase* modelSlots;
  int32_t modelSlotCount;
  MapMaterial* materials;
  int32_t materialCount;
  MapModelInstance* instances;
  int32_t instanceCount;
  float* heightCopy;
  int32_t width, height;
  float originX, originZ;
  D3DMATRIX rotation;
  int32_t drawFlag;
  float ambient[4];
  uint32_t clearColour;
  int32_t waterReflect, waterBump;
  IDDSurface* waterTexture;
  float waterScrollU, waterScrollV;
  int32_t lightOn;
  D3DLIGHT7 light;
  uint8_t header[MAP_HEADER_BYTES];
  MapCell* cells;
  MapWater* water;

  IMap();
  ~IMap();
  IMap(const IMap&) = delete;
  IMap& operator=(const IMap&) = delete;

  int32_t Load(const char* path, int32_t lighting, float angle);
  void Release();
  void DeletingDtor(uint32_t flags);
  static void Delete(IMap* map);
  int32_t SetLighting();
  void SetDrawFlag(int32_t flag) { drawFlag = flag; }
  int32_t GetDrawFlag() const { return drawFlag; }

  // Steps of the load.
  int32_t LoadCells(MapLoadContext* ctx);
  int32_t LoadMaterials(MapLoadContext* ctx, int32_t withDevice);
  int32_t LoadModels(MapLoadContext* ctx, int32_t withDevice);
  int32_t BuildGrid(MapLoadContext* ctx, float angle);
  int32_t BuildGeometry(MapLoadContext* ctx, float angle);
  int32_t CreateVertexBuffers(MapLoadContext* ctx);
  int32_t CreateWater(MapLoadContext* ctx, int32_t withDevice);

  // Rendering and water.
  int32_t Render(float scale, int32_t flag);
  void DrawScene(D3DMATRIX* world, D3DVIEWPORT7* viewport, int32_t withWater);
  void RenderReflection(D3DMATRIX* world, D3DVIEWPORT7* viewport);
  void ReleaseWater();
  void ReleaseWaterTargets();
  void SetWaterReflect(int32_t on) { waterReflect = on; }
  void SetWaterBump(int32_t on) { waterBump = on; }
  void SetWaterScroll(float u, float v) {
    waterScrollU = u;
    waterScrollV = v;
  }
  void SetWaterTexture(IDDSurface* texture) { waterTexture = texture; }
  IDDSurface* GetWaterTexture() const { return waterTexture; }
};

void SafeDeleteMap(IMap** map);
int32_t CreateWaterTexture(IMap* map, MapLoadContext* ctx, int32_t size);
void MapGrid_SampleVertex(const IMap* map, Vec3* out, int32_t column, int32_t row, int32_t corner);
int MapInstance_Compare(const void* a, const void* b);

// The device-free half of the load: the file's checks, cells, light, material and model records,
// grid, geometry and water mesh from bytes in memory. sizes[i] is material i + 1's texture size
// (1 × 1 where missing). The vertex lists stay in ctx until MapLoadContext_Free; the map holds the
// rest. Textures, vertex buffers, models and water targets are left out.
int32_t ParseMapFile(IMap* map, const char* name, const uint8_t* data, size_t size, float angle,
                     const MapTextureSize* sizes, int32_t sizeCount, MapLoadContext* ctx);
void MapLoadContext_Free(MapLoadContext* ctx);
