// Terrain map loading: the file's checks, cells, light, material table, model slots, grid with
// its smooth normals, face geometry and placed models, vertex buffers, and the map's lifetime.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/heap.h"
#include "world/map.h"
#include "world/world_util.h"

namespace {

// Reads a map from bytes, checks it and builds what rendering needs. IMap::Load and ParseMapFile
// run the same chain: CheckFile, cells and light, materials, models, grid, geometry, water; Load
// adds textures, models and vertex buffers. The steps depend on that order, since geometry needs
// texture sizes, model slots and the grid's normals. Temporary data lives in a MapLoadContext,
// lasting data in the map, and a step that returns 0 ends the chain and empties the map.
constexpr int32_t kMaterialRecordMin = 0x170, kMaterialRecordMin204 = 0x174;
constexpr int32_t kModelRecordMin = 0x130;
// The name fields come first in their records. A material's D3DMATERIAL7 follows at 0x12C and ends
// at 0x170, hence the smaller minimum; from version 0x204 four bytes of flags follow it. A model's
// four integers run from 0x120 to 0x130.
constexpr size_t kMaterialNameBytes = 0x12C, kModelNameBytes = 0x120;
constexpr float kPi = 3.14159265358979f;

// Returns 0 so that a failing step can log and leave in one statement.
int32_t Fail(const MapLoadContext* ctx, const char* why) {
  WriteLog("IMap::Load: %s: \"%s\"", why, ctx->name ? ctx->name : "");
  return 0;
}

bool Finite(const float* f, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// The header's and every record's sizes, counts, offsets, names and numbers; the record pointers
// are set when they hold. A foreign magic is no map and fails without a word.
int32_t CheckFile(MapLoadContext* ctx) {
  const uint8_t* d = ctx->data;
  const size_t size = ctx->size;
  // Four bytes are compared, so the zero after the letters is part of the magic.
  if (!d || size < 4 || memcmp(d, "MAP", 4) != 0) return 0;
  if (size < MAP_HEADER_BYTES) return Fail(ctx, "Header cut short");
  const uint32_t version = WorldU32(d + 0x04);
  if (version < 0x200) return Fail(ctx, "Version below 0x200");
  const uint32_t materialAt = WorldU32(d + 0x08);
  const int32_t W = (int32_t)WorldU32(d + 0x0C), H = (int32_t)WorldU32(d + 0x10);
  const int32_t cellBytes = (int32_t)WorldU32(d + 0x14), materialBytes = (int32_t)WorldU32(d + 0x18);
  const int32_t M = (int32_t)WorldU32(d + 0x1C), modelBytes = (int32_t)WorldU32(d + 0x20), K = (int32_t)WorldU32(d + 0x24);
  // With both sides at most 256, later int32_t products of width and height cannot overflow.
  if (W < 1 || W > MAP_MAX_SIDE || H < 1 || H > MAP_MAX_SIDE) return Fail(ctx, "Grid size out of range");
  if (M < 0 || K < 0) return Fail(ctx, "Negative count");
  // Records may be larger than the minimum, because the file's own size is used as the stride.
  if (materialBytes < (version >= 0x204 ? kMaterialRecordMin204 : kMaterialRecordMin))
    return Fail(ctx, "Material record too small");
  if (modelBytes < kModelRecordMin) return Fail(ctx, "Model record too small");
  if (cellBytes < 0) return Fail(ctx, "Negative cell record size");
  // The sums are made in 64 bits, as 32-bit counts and sizes could wrap round and pass the test
  // against the file's size.
  const uint64_t modelAt = (uint64_t)materialAt + (uint64_t)M * (uint64_t)materialBytes;
  const uint64_t cellAt = modelAt + (uint64_t)K * (uint64_t)modelBytes;
  const uint64_t end = cellAt + (uint64_t)W * (uint64_t)H * (uint64_t)cellBytes;
  if (end > size) return Fail(ctx, "Records beyond the end of the file");
  if (!std::isfinite(WorldF32(d + 0xD4))) return Fail(ctx, "Water height not a number");
  // Texture and model loading take the record's start as a C string, so the zero must lie within
  // the name field. The size test above has to come first to keep this search inside the file.
  for (int32_t i = 0; i < M; ++i)
    if (!memchr(d + materialAt + (size_t)i * materialBytes, 0, kMaterialNameBytes))
      return Fail(ctx, "Material name without terminator");
  for (int32_t i = 0; i < K; ++i)
    if (!memchr(d + modelAt + (size_t)i * modelBytes, 0, kModelNameBytes))
      return Fail(ctx, "Model name without terminator");
  ctx->version = (int32_t)version;
  ctx->materialRecords = d + materialAt;
  ctx->modelRecords = d + modelAt;
  ctx->cellRecords = d + cellAt;
  ctx->materialRecordBytes = materialBytes;
  ctx->modelRecordBytes = modelBytes;
  ctx->cellRecordBytes = cellBytes;
  return 1;
}

// Everything up to the material table: checks, cells, header copy and the light.
int32_t ReadFile(IMap* map, MapLoadContext* ctx) {
  // Nothing may be read from the header before this succeeds, and LoadCells needs the width and
  // height set just below.
  if (!CheckFile(ctx)) return 0;
  map->width = (int32_t)WorldU32(ctx->data + 0x0C);
  map->height = (int32_t)WorldU32(ctx->data + 0x10);
  if (!map->LoadCells(ctx)) return 0;
  const uint8_t* d = ctx->data;
  for (int i = 0; i < 4; ++i) map->ambient[i] = WorldF32(d + 0x2C + i * 4);
  map->lightOn = (int32_t)WorldU32(d + 0x28);
  memcpy(&map->light, d + 0x3C, sizeof(D3DLIGHT7));
  // A directional light has no position, so distance means nothing to it; the file's range and
  // attenuation give way to neutral values.
  if (map->light.dltType == D3DLIGHT_DIRECTIONAL) {
    map->light.dvAttenuation0 = 1.0f;
    map->light.dvAttenuation1 = 0.0f;
    map->light.dvAttenuation2 = 0.0f;
    map->light.dvRange = D3DLIGHT_RANGE_MAX;
  }
  return 1;
}

// Geometry, vertex lists and water mesh: what follows the materials and models.
int32_t BuildAll(IMap* map, MapLoadContext* ctx, float angle) {
  if (!map->BuildGrid(ctx, angle)) return 0;
  map->originX = 0.0f;
  map->originZ = -1.0f;
  ctx->listCount = map->materialCount;
  // One extra entry keeps the allocation from being empty. List 0 stays empty, since material 0
  // stands for no face.
  ctx->lists = (MapVertexList*)calloc((size_t)ctx->listCount + 1, sizeof(MapVertexList));
  if (!ctx->lists) return Fail(ctx, "Out of memory");
  int32_t count = 0;
  // The condition must stay the same as the one in BuildGeometry, which fills the array without
  // checking for its end.
  for (int32_t i = 0; i < map->width * map->height; ++i)
    if (map->cells[i].modelSlot >= 1 && map->cells[i].modelSlot <= map->modelSlotCount) ++count;
  if (count > 0 && map->modelSlotCount > 0) {
    map->instances = (MapModelInstance*)calloc((size_t)count, sizeof(MapModelInstance));
    if (!map->instances) return Fail(ctx, "Out of memory");
  }
  return map->BuildGeometry(ctx, angle);
}

bool Append(MapVertexList* list, const MapVertex& v) {
  if (list->count == list->capacity) {
    // Growing through a second pointer keeps the old block reachable when memory runs out, so
    // MapLoadContext_Free can still free it. Room grows by 128: the first vertex makes space for
    // 128, the 129th for 256.
    MapVertex* grown = (MapVertex*)realloc(list->vertices, ((size_t)list->capacity + 128) * sizeof(MapVertex));
    if (!grown) return false;
    list->vertices = grown;
    list->capacity += 128;
  }
  list->vertices[list->count++] = v;
  return true;
}

}  // namespace

IMap::IMap()
    : modelSlots(nullptr), modelSlotCount(0), materials(nullptr), materialCount(0), instances(nullptr),
      instanceCount(0), heightCopy(nullptr), width(0), height(0), originX(0), originZ(0), rotation{}, drawFlag(1),
      ambient{}, clearColour(0), waterReflect(0), waterBump(0), waterTexture(nullptr), waterScrollU(0),
      waterScrollV(0), lightOn(0), light{}, header{}, cells(nullptr), water(nullptr) {}

IMap::~IMap() { Release(); }

// Bit 0 decides whether the memory goes too; without it only the destructor runs and the storage
// stays with the caller.
void IMap::DeletingDtor(uint32_t flags) {
  if (flags & 1) delete this;
  else this->~IMap();
}

void IMap::Delete(IMap* map) {
  if (map) map->DeletingDtor(1);
}

void SafeDeleteMap(IMap** map) {
  if (!map || !*map) return;
  IMap::Delete(*map);
  *map = nullptr;
}

// Works on a half-loaded map and may be called repeatedly, as pointers are nulled and counts
// zeroed after being freed. Load, a failed load and the destructor all rely on that.
void IMap::Release() {
  if (materials) {
    for (int32_t i = 0; i < materialCount; ++i) {
      if (materials[i].vertexBuffer) materials[i].vertexBuffer->Release();
      if (materials[i].texture) materials[i].texture->Release();
    }
  }
  free(materials);
  materials = nullptr;
  materialCount = 0;
  free(instances);
  instances = nullptr;
  instanceCount = 0;
  free(heightCopy);
  heightCopy = nullptr;
  // The slots come from new[] and need delete[]; the neighbouring arrays come from calloc. The
  // instances, which point into the slots, are already gone.
  delete[] modelSlots;
  modelSlots = nullptr;
  modelSlotCount = 0;
  ReleaseWater();
  free(cells);
  cells = nullptr;
  width = height = 0;
  memset(header, 0, sizeof header);
}

// Expects width and height to be set and the file checked.
int32_t IMap::LoadCells(MapLoadContext* ctx) {
  memcpy(header, ctx->data, MAP_HEADER_BYTES);
  const size_t n = (size_t)width * (size_t)height;
  cells = (MapCell*)calloc(n, sizeof(MapCell));
  if (!cells) return Fail(ctx, "Out of memory");
  // A shorter record leaves the rest of the cell zero from calloc, and a longer one has its tail
  // skipped by the stride. A 400-byte record leaves the last 12 bytes zero; a 420-byte one loses
  // 8.
  const size_t take = ctx->cellRecordBytes < MAP_CELL_BYTES ? (size_t)ctx->cellRecordBytes : MAP_CELL_BYTES;
  for (size_t i = 0; i < n; ++i) {
    MapCell& c = cells[i];
    memcpy(&c, ctx->cellRecords + i * (size_t)ctx->cellRecordBytes, take);
    // Older files take one colour per corner for the top, east and south faces alike.
    if (ctx->version < 0x203)
      for (int k = 0; k < 4; ++k)
        for (int s = 0; s < 6; ++s) c.faceColour[k][s] = c.cornerColour[k];
    // A single NaN would spread through normals and matrices. The corner positions are not tested
    // because BuildGrid overwrites them.
    if (!Finite(c.cornerHeight, 4) || !std::isfinite(c.centerHeight) || !Finite(&c.modelOffset.x, 3) ||
        !Finite(c.modelAngle, 3) || !std::isfinite(c.modelScale) || !Finite(&c.cornerNormal[0].x, 12))
      return Fail(ctx, "Cell number not finite");
  }
  return 1;
}

int32_t IMap::LoadMaterials(MapLoadContext* ctx, int32_t withDevice) {
  const int32_t M = (int32_t)WorldU32(ctx->data + 0x1C);
  // Cells number materials from 1 and use 0 for no face, so file record i - 1 becomes entry i.
  materialCount = M + 1;
  materials = (MapMaterial*)calloc((size_t)materialCount, sizeof(MapMaterial));
  if (!materials) return Fail(ctx, "Out of memory");
  materials[0].material.dcvAmbient = {1, 1, 1, 0};
  for (int32_t i = 1; i <= M; ++i) {
    const uint8_t* r = ctx->materialRecords + (size_t)(i - 1) * ctx->materialRecordBytes;
    memcpy(&materials[i].material, r + 0x12C, sizeof(D3DMATERIAL7));
    materials[i].flags = ctx->version >= 0x204 ? (int32_t)WorldU32(r + 0x170) : 0;
    // The device-free path stops here with a null texture; BuildGeometry then takes the size from
    // the context.
    if (!withDevice) continue;
    // A refused name resolves to "" (logged there), which must not match an unnamed surface.
    const char* path = ResolvePath(PATH_TEXTURE, (const char*)r);
    // A missing texture fails the whole map, unlike a missing model.
    if (!*path || FAILED(D3D_LoadTexture(path, &materials[i].texture))) {
      if (materials[i].texture) materials[i].texture->Release();
      materials[i].texture = nullptr;
      return 0;  // the texture loader has logged why
    }
    materials[i].texture->SetColorKeyRGB(0);
  }
  return 1;
}

int32_t IMap::LoadModels(MapLoadContext* ctx, int32_t withDevice) {
  const int32_t K = (int32_t)WorldU32(ctx->data + 0x24);
  // Without models the slot array stays null, and the zero slot count keeps BuildAll from counting
  // any instance.
  if (K == 0) return 1;
  modelSlots = new (std::nothrow) IModelBase[(size_t)K];
  if (!modelSlots) return Fail(ctx, "Out of memory");
  modelSlotCount = K;
  for (int32_t i = 0; i < K; ++i) {
    const uint8_t* r = ctx->modelRecords + (size_t)i * ctx->modelRecordBytes;
    IModelBase& m = modelSlots[i];
    // A model that fails to load keeps its slot with id 0, so the numbers in the cells still match
    // and the map loads. Its blend and facing fields are not read.
    if (!withDevice || !m.Load((const char*)r)) {
      m.id = 0;
      continue;
    }
    m.Optimize();
    // The id equals the 1-based number a cell stores in modelSlot, and it is also the sort key of
    // the instances.
    m.id = i + 1;
    int32_t blend = (int32_t)WorldU32(r + 0x120);
    if (blend < 0 || blend >= MODEL_BLEND_MODES) {
      WriteLog("IMap::Load: blend mode %d of model %d taken as 0: \"%s\"", blend, i + 1, ctx->name ? ctx->name : "");
      blend = 0;
    }
    m.blendMode = blend;
    m.filter = (int32_t)WorldU32(r + 0x124);
    m.faceCameraYaw = (int32_t)WorldU32(r + 0x128);
    m.faceCameraPitch = (int32_t)WorldU32(r + 0x12C);
  }
  return 1;
}

int32_t IMap::BuildGrid(MapLoadContext* ctx, float angle) {
  Mat_RotationY(&rotation, angle);
  free(heightCopy);
  const size_t n = (size_t)width * (size_t)height;
  heightCopy = (float*)calloc(n * 4, sizeof(float));
  if (!heightCopy) return Fail(ctx, "Out of memory");
  // These must equal the origin that BuildAll sets afterwards, as models are placed by that one.
  const float ox = 0.0f, oz = -1.0f;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      MapCell& cell = cells[(size_t)r * width + c];
      for (int k = 0; k < 4; ++k) {
        // Keeps the heights as loaded, four per cell, apart from the turned positions.
        heightCopy[((size_t)r * width + c) * 4 + k] = cell.cornerHeight[k];
        // Corner bit 1 moves east and bit 0 towards the row above. For cell (3, 2), corner 0 lies
        // at x 3, z -3 and corner 3 at x 4, z -2.
        Vec3 p((float)c - ox + (float)(k / 2), cell.cornerHeight[k], -((float)r - oz) + (float)(k % 2));
        D3D_TransformCoord(&cell.cornerPos[k], &p, &rotation);
      }
    }
  // The smooth normal of grid point (c, r): the mean of the triangles that meet there.
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      // The point is corner 1 of this cell, 3 of the left one, 0 of the one above and 2 of the
      // upper left. Points on the far edges of the last column and last row are not visited, so
      // those corners keep the file's normals.
      MapCell* own = &cells[(size_t)r * width + c];
      MapCell* left = c > 0 ? own - 1 : nullptr;
      MapCell* above = r > 0 ? own - width : nullptr;
      MapCell* upperLeft = c > 0 && r > 0 ? own - width - 1 : nullptr;
      Vec3 sum(0, 0, 0), n;
      int count = 0;
      D3D_ComputeNormal(&n, &own->cornerPos[0], &own->cornerPos[1], &own->cornerPos[3]);
      sum += n, ++count;
      if (left) {
        D3D_ComputeNormal(&n, &left->cornerPos[2], &left->cornerPos[1], &left->cornerPos[3]);
        sum += n, ++count;
      }
      if (above) {
        D3D_ComputeNormal(&n, &above->cornerPos[0], &above->cornerPos[1], &above->cornerPos[2]);
        sum += n, ++count;
      }
      if (upperLeft) {
        D3D_ComputeNormal(&n, &upperLeft->cornerPos[2], &upperLeft->cornerPos[0], &upperLeft->cornerPos[3]);
        sum += n, ++count;
      }
      // The divisor is 1 at the first cell, 2 along the top and left edges and 4 elsewhere, so it
      // cannot be zero.
      const Vec3 mean = sum / (float)count;
      // Storing the same mean in all the cells that share the point makes lighting continuous
      // across their borders.
      own->cornerNormal[1] = mean;
      if (left) left->cornerNormal[3] = mean;
      if (above) above->cornerNormal[0] = mean;
      if (upperLeft) upperLeft->cornerNormal[2] = mean;
    }
  return 1;
}

// Appends two triangles per visible face to the list of its material, then places the cell's
// model. Positions come from BuildGrid, already turned by the map's angle.
int32_t IMap::BuildGeometry(MapLoadContext* ctx, float angle) {
  instanceCount = 0;
  // Each row is two triangles of slots. Unsplit, the diagonal joins slots 1 and 2; split, it joins
  // 0 and 3. The shadow and the index into kColourSlot depend on this choice.
  static const int kOrder[2][6] = {{0, 1, 2, 2, 1, 3}, {0, 3, 2, 0, 1, 3}};
  // Indexed by face, split and vertex, this picks one of a corner's six face colours: 0 and 1 for
  // the top, 2 and 3 for the east wall, 4 and 5 for the south wall.
  static const int kColourSlot[3][2][6] = {
      {{0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0}},
      {{3, 3, 2, 2, 3, 2}, {2, 3, 3, 2, 2, 3}},
      {{5, 4, 5, 5, 4, 4}, {4, 5, 4, 4, 5, 5}},
  };
  const int32_t M = materialCount - 1;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      MapCell* own = &cells[(size_t)r * width + c];
      // At the border the neighbour falls back to the cell itself, which avoids null; the walls
      // that would need it are skipped below.
      MapCell* left = c > 0 ? own - 1 : own;
      MapCell* next = r < height - 1 ? own + width : own;
      for (int face = 0; face < 3; ++face) {
        // Which cell (own, left, next) and corner each of the face's four slots takes.
        static const int kSlotCell[3][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 2, 0, 2}};
        static const int kSlotCorner[3][4] = {{0, 1, 2, 3}, {3, 1, 2, 0}, {2, 3, 0, 1}};
        int32_t m = 0, split = 0;
        const int32_t(*uvSource)[2] = nullptr;
        if (face == 0) {
          if (!own->topMaterial) continue;
          m = own->topMaterial, split = own->topSplit != 0, uvSource = own->topUV;
        } else if (face == 1) {
          // An east wall belongs to the left cell but is built from its right neighbour. It is
          // left out where both ends are level: left heights 1, 1 against 1, 1 give none, against
          // 1, 2 a wall. The map's outer edges get no wall.
          if (c == 0 || !left->eastMaterial ||
              (own->cornerHeight[0] == left->cornerHeight[2] && own->cornerHeight[1] == left->cornerHeight[3]))
            continue;
          m = left->eastMaterial, split = left->eastSplit != 0, uvSource = left->eastUV;
        } else {
          // The south wall compares this cell's lower edge, corners 0 and 2, with corners 1 and 3
          // of the next row.
          if (r >= height - 1 || !own->southMaterial ||
              (own->cornerHeight[0] == next->cornerHeight[1] && own->cornerHeight[2] == next->cornerHeight[3]))
            continue;
          m = own->southMaterial, split = own->southSplit != 0, uvSource = own->southUV;
        }
        MapCell* const around[3] = {own, left, next};
        MapCell* slotCell[4];
        const int* slotCorner = kSlotCorner[face];
        // For a wall, slots 0 and 2 lie on one cell and 1 and 3 on the other, each pair at its own
        // cell's heights.
        for (int j = 0; j < 4; ++j) slotCell[j] = around[kSlotCell[face][j]];
        const bool reversed = face != 0;  // walls read their uv entries backwards
        // A bad number costs just its faces, not the map, and is logged once per load to keep the
        // log short.
        if (m < 1 || m > M) {
          if (!ctx->badMaterialLogged)
            WriteLog("IMap::Load: faces of material %d outside 1..%d left out: \"%s\"", m, M,
                     ctx->name ? ctx->name : "");
          ctx->badMaterialLogged = 1;
          continue;
        }
        float tw = 1.0f, th = 1.0f;
        if (materials[m].texture) {
          tw = (float)materials[m].texture->width;
          th = (float)materials[m].texture->height;
        } else if (ctx->textureSizes && m - 1 < ctx->textureSizeCount) {
          tw = (float)ctx->textureSizes[m - 1].width;
          th = (float)ctx->textureSizes[m - 1].height;
        }
        // Guards the divisions below against an empty texture size.
        if (!(tw > 0)) tw = 1.0f;
        if (!(th > 0)) th = 1.0f;
        float u[4], v[4];
        for (int j = 0; j < 4; ++j) {
          const int from = reversed ? 3 - j : j;
          // The file counts in texels: 32 on a texture 64 wide becomes 0.5.
          u[j] = (float)uvSource[from][0] / tw;
          v[j] = (float)uvSource[from][1] / th;
        }
        for (int t = 0; t < 2; ++t) {
          Vec3 flat;
          const int* tri = &kOrder[split][t * 3];
          D3D_ComputeNormal(&flat, &slotCell[tri[0]]->cornerPos[slotCorner[tri[0]]],
                            &slotCell[tri[1]]->cornerPos[slotCorner[tri[1]]],
                            &slotCell[tri[2]]->cornerPos[slotCorner[tri[2]]]);
          for (int i = 0; i < 3; ++i) {
            const int n = t * 3 + i, j = tri[i], k = slotCorner[j];
            const MapCell* X = slotCell[j];
            // The corner's own flag chooses between the shared normal and the triangle's flat one,
            // so a single triangle can mix both.
            const Vec3& normal = X->cornerSmooth[k] ? X->cornerNormal[k] : flat;
            MapVertex out;
            MapVertex_Init(&out, &X->cornerPos[k], &normal, X->faceColour[k][kColourSlot[face][split][n]], u[j], v[j]);
            if (!Append(&ctx->lists[m], out)) return Fail(ctx, "Out of memory");
          }
        }
      }
      if (instances && own->modelSlot >= 1 && own->modelSlot <= modelSlotCount) {
        MapModelInstance& in = instances[instanceCount++];
        in.model = &modelSlots[own->modelSlot - 1];
        // With the origin at (0, -1), cell (3, 2) gives x 3.5 and z -2.5, its centre. The height
        // is that of corner 1, not the centre's.
        in.position = own->modelOffset + Vec3((float)c + 0.5f - originX, own->cornerHeight[1],
                                              -(((float)r - 0.5f) - originZ));
        in.rotation[0] = own->modelAngle[0] * kPi / 180.0f;
        in.rotation[1] = -own->modelAngle[1] * kPi / 180.0f;
        in.rotation[2] = own->modelAngle[2] * kPi / 180.0f;
        // A scale of 0 would make the model vanish, so it is read as 1.
        in.scale = own->modelScale == 0.0f ? 1.0f : own->modelScale;
        D3DMATRIX s, t, w, a;
        Mat_Scaling(&s, in.scale, in.scale, in.scale);
        Mat_TranslationV(&t, &in.position);
        // A camera-facing model ignores the cell's angles and is merely turned back by the map's
        // angle.
        if (in.model->faceCameraYaw || in.model->faceCameraPitch) {
          Mat_RotationY(&w, -angle);
        } else {
          D3DMATRIX rx, ry;
          Mat_RotationZ(&w, in.rotation[2]);
          Mat_RotationX(&rx, in.rotation[0]);
          Mat_RotationY(&ry, in.rotation[1]);
          // The turns apply about z, then x, then y; another order would tilt models differently.
          // Translation comes last so that it is neither turned nor scaled.
          WorldThen(&w, w, rx);
          WorldThen(&w, w, ry);
        }
        WorldThen(&a, w, s);
        WorldThen(&in.world, a, t);
      }
    }
  // Sorting brings instances of the same model together.
  if (instances && instanceCount > 1)
    qsort(instances, (size_t)instanceCount, sizeof(MapModelInstance), MapInstance_Compare);
  return 1;
}

int MapInstance_Compare(const void* a, const void* b) {
  const MapModelInstance* x = static_cast<const MapModelInstance*>(a);
  const MapModelInstance* y = static_cast<const MapModelInstance*>(b);
  // An instance without a loaded model sorts last.
  const int64_t ix = x->model && x->model->id ? x->model->id : INT64_MAX;
  const int64_t iy = y->model && y->model->id ? y->model->id : INT64_MAX;
  // Comparing instead of subtracting avoids overflow with INT64_MAX as the key. Two unloaded
  // models count as equal.
  return ix < iy ? -1 : ix > iy ? 1 : 0;
}

// Needs the lists that BuildGeometry filled. A failure may leave some buffers created; Load's
// Release frees them.
int32_t IMap::CreateVertexBuffers(MapLoadContext* ctx) {
  D3DState* s = D3D_State();
  for (int32_t i = 0; i < materialCount; ++i) {
    MapMaterial& m = materials[i];
    m.vertexCount = i < ctx->listCount ? ctx->lists[i].count : 0;
    // Material 0 has no texture and an unused material has no vertices, so neither gets a buffer.
    // Code that draws must expect null.
    if (!m.texture || m.vertexCount == 0) continue;
    // Without hardware transform the processor reads the vertices, which is faster from system
    // memory.
    D3DVERTEXBUFFERDESC desc{sizeof(D3DVERTEXBUFFERDESC), D3D_IsTnLHalDevice() ? 0u : D3DVBCAPS_SYSTEMMEMORY,
                             MAPVERTEX_FVF, (DWORD)m.vertexCount};
    void* mem = nullptr;
    if (!s->direct3D || FAILED(s->direct3D->CreateVertexBuffer(&desc, &m.vertexBuffer, 0))) {
      m.vertexBuffer = nullptr;
      return Fail(ctx, "Vertex buffer not created");
    }
    if (FAILED(m.vertexBuffer->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &mem, nullptr)))
      return Fail(ctx, "Vertex buffer not locked");
    memcpy(mem, ctx->lists[i].vertices, (size_t)m.vertexCount * sizeof(MapVertex));
    m.vertexBuffer->Unlock();
    // Must follow the copy, since Direct3D refuses to lock an optimized buffer.
    if (s->device) m.vertexBuffer->Optimize(s->device, 0);
  }
  return 1;
}

void MapLoadContext_Free(MapLoadContext* ctx) {
  if (ctx->lists)
    for (int32_t i = 0; i < ctx->listCount; ++i) free(ctx->lists[i].vertices);
  free(ctx->lists);
  // The block is null when the caller owns the bytes, as in ParseMapFile. Zeroing the context
  // afterwards makes a second call harmless.
  if (ctx->file) LocalFree(ctx->file);
  memset(ctx, 0, sizeof *ctx);
}

int32_t ParseMapFile(IMap* map, const char* name, const uint8_t* data, size_t size, float angle,
                     const MapTextureSize* sizes, int32_t sizeCount, MapLoadContext* ctx) {
  // The map is emptied first, as the steps below allocate without freeing what was there.
  map->Release();
  memset(ctx, 0, sizeof *ctx);
  ctx->data = data;
  ctx->size = size;
  ctx->name = name;
  ctx->textureSizes = sizes;
  ctx->textureSizeCount = sizes ? sizeCount : 0;
  ctx->originX = 0.0f;
  ctx->originZ = -1.0f;
  const int32_t ok = ReadFile(map, ctx) && map->LoadMaterials(ctx, 0) && map->LoadModels(ctx, 0) &&
                     BuildAll(map, ctx, angle) && map->CreateWater(ctx, 0);
  // On failure both context and map are cleaned up here. On success the caller still has to free
  // the context, whose lists hold the geometry.
  if (!ok) {
    MapLoadContext_Free(ctx);
    map->Release();
  }
  return ok;
}

int32_t IMap::Load(const char* path, int32_t lighting, float angle) {
  if (!path || !*path) return 0;
  // The old contents go before the new file is read, so a failed load leaves an empty map.
  // Field_Load therefore loads into a second object.
  Release();
  MapLoadContext ctx{};
  ctx.name = path;
  ctx.originX = 0.0f;
  ctx.originZ = -1.0f;
  DWORD size = 0;
  ctx.file = LoadFile(path, &size, 0);
  ctx.data = ctx.file;
  ctx.size = size;
  int32_t ok = ctx.file && ReadFile(this, &ctx);
  // Has to wait for ReadFile, which fills in the light.
  if (ok && lighting) SetLighting();
  ok = ok && LoadMaterials(&ctx, 1) && LoadModels(&ctx, 1) && BuildAll(this, &ctx, angle) &&
       CreateVertexBuffers(&ctx) && CreateWater(&ctx, 1);
  // Freed on success too, because the vertices are in their buffers by now. CreateWater still
  // takes the context, so this cannot move up.
  MapLoadContext_Free(&ctx);
  if (!ok) Release();
  return ok;
}
