// Writer of terrain map files ("MAP") for tests: header, light, water, material and model records
// and cells of any record size, versions 0x200 to 0x204; valid by default, with raw patches and
// truncation for hostile variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3d/d3dtypes.h"

namespace testkit {

// Byte offsets of the map header's fields.
constexpr size_t kMapVersion = 0x04, kMapMaterialAt = 0x08, kMapWidth = 0x0C, kMapHeight = 0x10;
constexpr size_t kMapCellBytes = 0x14, kMapMaterialBytes = 0x18, kMapMaterialCount = 0x1C;
constexpr size_t kMapModelBytes = 0x20, kMapModelCount = 0x24, kMapWaterHeight = 0xD4;

struct MapMaterialSpec {
  std::string name;
  // Diffuse, ambient, specular, emissive (r, g, b, a each), then power.
  float material[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int32_t flags = 0;
};

struct MapModelSpec {
  std::string name;
  int32_t blend = 0, filter = 1, faceYaw = 0, facePitch = 0;
};

// Every field of a cell record, at its file offset when written.
struct MapCellSpec {
  float height[4] = {0, 0, 0, 0};
  float pos[4][3] = {};
  uint32_t cornerColour[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  int32_t walkable = 1;
  int32_t topMaterial = 0;
  int32_t topUV[4][2] = {};
  int32_t topSplit = 0;
  int32_t eastMaterial = 0, southMaterial = 0;
  int32_t eastUV[4][2] = {}, southUV[4][2] = {};
  int32_t eastSplit = 0, southSplit = 0;
  float centerHeight = 0;
  int32_t modelSlot = 0;
  float modelOffset[3] = {0, 0, 0};
  float modelAngle[3] = {0, 0, 0};
  float modelScale = 0;
  int32_t waterFlag = 0;
  float normal[4][3] = {};
  int32_t smooth[4] = {0, 0, 0, 0};
  uint32_t faceColour[4][6] = {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                               {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                               {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                               {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};

  // A flat top of the material at height h, its UVs spanning a texture of tw × th texels.
  MapCellSpec& Top(int32_t material, float h, int32_t tw = 1, int32_t th = 1);
  MapCellSpec& Heights(float h0, float h1, float h2, float h3);
};

class MapWriter {
 public:
  MapWriter(int32_t width = 1, int32_t height = 1);

  uint32_t version = 0x204;
  int32_t cellBytes = 412;
  int32_t materialBytes = 0x174;
  int32_t modelBytes = 0x130;
  int32_t lightOn = 1;
  float ambient[4] = {0.3f, 0.3f, 0.3f, 0};
  D3DLIGHT7 light{};
  float waterHeight = -100;
  float waterColour[4] = {0.3f, 0.5f, 0.8f, 0.6f};
  int32_t mirror = 1;
  std::vector<MapMaterialSpec> materials;
  std::vector<MapModelSpec> models;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  MapCellSpec& Cell(int32_t column, int32_t row) { return cells_[(size_t)row * width_ + column]; }
  MapWriter& Material(const std::string& name, int32_t flags = 0);
  MapWriter& Model(const std::string& name, int32_t blend = 0, int32_t faceYaw = 0, int32_t facePitch = 0);

  // Hostile variants: a raw 32-bit word at an offset after layout, the file cut to a length.
  MapWriter& Patch(size_t offset, uint32_t value) { patches_.push_back({offset, value}); return *this; }
  MapWriter& PatchFloat(size_t offset, float value);
  MapWriter& TruncateTo(size_t bytes) { truncate_ = bytes; return *this; }

  // Where the records start in the built file.
  size_t MaterialAt() const { return 0x108; }
  size_t ModelAt() const { return MaterialAt() + materials.size() * (size_t)materialBytes; }
  size_t CellAt(int32_t column, int32_t row) const {
    return ModelAt() + models.size() * (size_t)modelBytes + ((size_t)row * width_ + column) * (size_t)cellBytes;
  }

  std::vector<uint8_t> Build() const;

 private:
  int32_t width_, height_;
  std::vector<MapCellSpec> cells_;
  std::vector<std::pair<size_t, uint32_t>> patches_;
  std::optional<size_t> truncate_;
};

}  // namespace testkit
