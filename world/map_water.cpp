// The map's water surface: which cells carry water, the merged water mesh, its reflection target
// and texture with their own z-buffer, and their release.
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/log.h"
#include "world/map.h"
#include "world/world_util.h"

namespace {

// Builds and frees the map's water. CreateWater narrows the water flags to cells that dip below
// the level, merges their corners by position into one indexed mesh, and records for each vertex
// the cell corner it came from, so that drawing can recompute its texture coordinates. With a
// device it then calls CreateWaterTexture for the reflection's surfaces. ReleaseWaterTargets drops
// only those surfaces, while ReleaseWater drops everything and has to release them before freeing
// the structure that points to them.
constexpr int32_t kMaxWaterVertices = 65535;  // indices are 16 bits

// The key of a water position: x and z (y is the same for all), with -0 taken as 0.
uint64_t PositionKey(float x, float z) {
  // Zero and minus zero compare equal but differ in their bits, so without this one position could
  // get two keys and two vertices.
  if (x == 0.0f) x = 0.0f;
  if (z == 0.0f) z = 0.0f;
  uint32_t a, b;
  memcpy(&a, &x, 4);
  memcpy(&b, &z, 4);
  return (uint64_t)a << 32 | b;
}

HRESULT LogTextureFail(HRESULT hr) {
  WriteLog("CreateWaterTexture: %s", GetHresultText(hr));
  return hr;
}

}  // namespace

// Copes with a half-built set, as CreateWaterTexture calls it on failure. The pointers are cleared
// because a null target is what tells CreateWaterTexture to build anew.
void IMap::ReleaseWaterTargets() {
  if (!water) return;
  if (water->target) {
    // The z-buffer is detached first, as the target holds a reference to it.
    if (IDirectDrawSurface7* s = water->target->surface)
      if (IDirectDrawSurface7* z = ddraw::AttachedZBuffer(s)) s->DeleteAttachedSurface(0, z);
    water->target->Release();
    water->target = nullptr;
  }
  if (water->texture) {
    water->texture->Release();
    water->texture = nullptr;
  }
}

void IMap::ReleaseWater() {
  if (water) {
    ReleaseWaterTargets();
    free(water->sources);
    free(water->vertices);
    free(water->indices);
    free(water);
    water = nullptr;
  }
  // Stands outside the test above, so the texture is released even when no water mesh exists.
  if (waterTexture) {
    waterTexture->Release();
    waterTexture = nullptr;
  }
}

// Returns 0 only when memory runs out. Having no wet cells, too many vertices or no reflection
// surfaces still counts as success.
int32_t IMap::CreateWater(MapLoadContext* ctx, int32_t withDevice) {
  const float level = WorldF32(header + 0xD4);
  float rgba[4];
  for (int i = 0; i < 4; ++i) rgba[i] = WorldF32(header + 0xD8 + i * 4);
  int32_t size = 512;
  if (withDevice) {
    const D3DDEVICEDESC7& caps = D3D_State()->caps;
    // Halves the size until it fits the device, where a limit of 0 means none: a limit of 300
    // turns 512 into 256.
    while (size > 1 && ((caps.dwMaxTextureWidth && (uint32_t)size > caps.dwMaxTextureWidth) ||
                        (caps.dwMaxTextureHeight && (uint32_t)size > caps.dwMaxTextureHeight)))
      size /= 2;
  }
  int32_t wetCells = 0;
  for (int32_t i = 0; i < width * height; ++i) {
    MapCell& c = cells[i];
    // A cell keeps its flag only if at least one corner is strictly below the level. Cells that
    // came without the flag never gain it, however low they lie.
    if (!c.waterFlag) continue;
    c.waterFlag = 0;
    for (int k = 0; k < 4; ++k)
      if (c.cornerPos[k].y < level) c.waterFlag = 1;
    wetCells += c.waterFlag;
  }
  if (wetCells == 0) {
    ReleaseWater();
    return 1;
  }
  if (water) {
    ReleaseWaterTargets();
    free(water->sources);
    free(water->vertices);
    free(water->indices);
  } else {
    water = (MapWater*)malloc(sizeof(MapWater));
    if (!water) {
      WriteLog("IMap::Load: Out of memory: \"%s\"", ctx->name ? ctx->name : "");
      return 0;
    }
  }
  // Clears either fresh memory or the pointers just freed, so that ReleaseWater can run after a
  // failed allocation below.
  memset(water, 0, sizeof *water);
  water->mirror = (int32_t)WorldU32(header + 0xE8);
  water->height = level;
  // Two triangles per cell make six indices, so 10 wet cells reserve 60. Merging can only lower
  // the vertex count, so the same size is enough for all three arrays.
  const size_t most = (size_t)wetCells * 6;
  water->sources = (MapWaterSource*)calloc(most, sizeof(MapWaterSource));
  water->vertices = (LVertex2*)calloc(most, sizeof(LVertex2));
  water->indices = (uint16_t*)calloc(most, sizeof(uint16_t));
  if (!water->sources || !water->vertices || !water->indices) {
    WriteLog("IMap::Load: Out of memory: \"%s\"", ctx->name ? ctx->name : "");
    ReleaseWater();
    return 0;
  }
  // The two ways to cut a cell: the first pair of triangles shares the edge between corners 1 and
  // 2, the second the edge between 0 and 3.
  static const int kOrder[2][6] = {{0, 1, 2, 2, 1, 3}, {0, 1, 3, 0, 3, 2}};
  std::unordered_map<uint64_t, int32_t> seen;
  seen.reserve(most);
  bool tooMany = false;
  for (int32_t r = 0; r < height && !tooMany; ++r)
    for (int32_t c = 0; c < width && !tooMany; ++c) {
      const MapCell& cell = cells[(size_t)r * width + c];
      if (!cell.waterFlag) continue;
      float a = rgba[3];
      static const int kDiagonal[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
      // One dry diagonal neighbour thins the cell's alpha to 0.8 of its value, so 0.5 becomes 0.4.
      // Further dry ones add nothing because of the break, and neighbours off the map are ignored.
      for (const auto& d : kDiagonal) {
        const int32_t nc = c + d[0], nr = r + d[1];
        if (nc < 0 || nr < 0 || nc >= width || nr >= height) continue;
        if (!cells[(size_t)nr * width + nc].waterFlag) {
          a *= 0.8f;
          break;
        }
      }
      const uint32_t argb =
          WorldChannel(a) << 24 | WorldChannel(rgba[0]) << 16 | WorldChannel(rgba[1]) << 8 | WorldChannel(rgba[2]);
      for (int i = 0; i < 6; ++i) {
        const int k = kOrder[cell.topSplit ? 1 : 0][i];
        const float x = cell.cornerPos[k].x, z = cell.cornerPos[k].z;
        // A merged corner keeps the colour and source of the first cell that reached it, in row
        // order; later cells only reuse its index.
        auto found = seen.find(PositionKey(x, z));
        int32_t index;
        if (found != seen.end()) {
          index = found->second;
        } else {
          // Tested only when a new vertex is needed, so indices stop at 65534 and still fit 16
          // bits.
          if (water->vertexCount == kMaxWaterVertices) {
            tooMany = true;
            break;
          }
          index = water->vertexCount++;
          seen.emplace(PositionKey(x, z), index);
          Vec3 p(x, level, z);
          LVertex2_Init(&water->vertices[index], &p, argb, 0, 0, 0, 0, 0);
          water->sources[index] = {(int16_t)c, (int16_t)r, (int16_t)k};
        }
        water->indices[water->indexCount++] = (uint16_t)index;
      }
    }
  if (tooMany) {
    WriteLog("IMap::Load: water of more than %d vertices left out: \"%s\"", kMaxWaterVertices,
             ctx->name ? ctx->name : "");
    ReleaseWater();
    // The water is dropped whole rather than cut off, and the flags are cleared so that no cell
    // claims water without a mesh.
    for (int32_t i = 0; i < width * height; ++i) cells[i].waterFlag = 0;
    return 1;
  }
  water->sourceCount = water->vertexCount;
  if (withDevice && !CreateWaterTexture(this, ctx, size)) WriteLog("Failed create water texture.");
  return 1;
}

// Does nothing and returns 1 when there is no water or a target already exists. On failure the
// partly made surfaces are released and the mesh stays.
int32_t CreateWaterTexture(IMap* map, MapLoadContext*, int32_t size) {
  MapWater* w = map ? map->water : nullptr;
  if (!w || w->target) return 1;
  D3DState* s = D3D_State();
  IDDSurface* back = s->dd ? s->dd->backBuffer : DD_GetBackBuffer();
  HRESULT hr = E_FAIL;
  if (!back || !back->surface) {
    LogTextureFail(DDERR_INVALIDOBJECT);
    map->ReleaseWaterTargets();
    return 0;
  }
  const bool software = D3D_IsSoftwareDevice() != 0;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // Supplies the back buffer's pixel format, which stays in use if no texture format below
  // matches.
  hr = back->GetSurfaceDesc(&desc);
  if (FAILED(hr)) {
    LogTextureFail(hr);
    map->ReleaseWaterTargets();
    return 0;
  }
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc.dwWidth = desc.dwHeight = (DWORD)size;
  desc.ddsCaps.dwCaps = DDSCAPS_3DDEVICE | (software ? 0u : DDSCAPS_VIDEOMEMORY);
  desc.ddsCaps.dwCaps2 = 0;
  int32_t count = 0;
  DDPIXELFORMAT* formats = D3D_GetTextureFormats(&count);
  for (int32_t i = 0; formats && i < count; ++i)
    if (formats[i].dwFlags == DDPF_RGB && formats[i].dwRGBBitCount == desc.ddpfPixelFormat.dwRGBBitCount) {
      desc.ddpfPixelFormat = formats[i];
      break;
    }
  bool ok = true;
  w->target = new (std::nothrow) IDDSurface();
  if (!w->target) hr = DDERR_OUTOFMEMORY, ok = false;
  if (ok && FAILED(hr = w->target->CreateSurface(&desc))) ok = false;
  if (ok) {
    // Reusing the description gives the texture the target's size and format, as BltFast in
    // RenderReflection cannot stretch.
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (software ? 0u : DDSCAPS_VIDEOMEMORY);
    desc.ddsCaps.dwCaps2 = DDSCAPS2_HINTDYNAMIC;
    w->texture = new (std::nothrow) IDDSurface();
    if (!w->texture) hr = DDERR_OUTOFMEMORY, ok = false;
    if (ok && FAILED(hr = w->texture->CreateSurface(&desc))) ok = false;
  }
  if (ok) {
    DDSCAPS2 zcaps{};
    zcaps.dwCaps = DDSCAPS_ZBUFFER;
    IDirectDrawSurface7* backZ = nullptr;
    DDPIXELFORMAT zformat{};
    zformat.dwSize = sizeof zformat;
    // The target's z-buffer copies the format of the back buffer's. If the back buffer has none
    // attached, the whole setup fails.
    hr = back->surface->GetAttachedSurface(&zcaps, &backZ);
    if (SUCCEEDED(hr)) {
      hr = backZ->GetPixelFormat(&zformat);
      backZ->Release();
    }
    IDirectDrawSurface7* z = nullptr;
    if (SUCCEEDED(hr)) {
      DDSURFACEDESC2 zd{};
      zd.dwSize = sizeof zd;
      zd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
      zd.dwWidth = zd.dwHeight = (DWORD)size;
      zd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
      zd.ddpfPixelFormat = zformat;
      IDirectDraw7* dd = s->dd ? s->dd->directDraw : DD_GetState()->directDraw;
      hr = dd ? dd->CreateSurface(&zd, &z, nullptr) : DDERR_INVALIDOBJECT;
    }
    if (SUCCEEDED(hr)) {
      hr = w->target->surface->AddAttachedSurface(z);
      z->Release();  // the target keeps its own reference
    }
    ok = SUCCEEDED(hr);
  }
  // The surface steps above end here on failure, with hr holding the error to log.
  if (!ok) {
    LogTextureFail(hr);
    map->ReleaseWaterTargets();
    return 0;
  }
  return 1;
}
