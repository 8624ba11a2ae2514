// Writer of terrain map files for tests.
#include "testkit/map_writer.h"

#include <cstring>

namespace testkit {

namespace {

void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  if (b->size() < at + 4) b->resize(at + 4);
  for (int i = 0; i < 4; ++i) (*b)[at + i] = (uint8_t)(v >> (8 * i));
}
void PutF(std::vector<uint8_t>* b, size_t at, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  Put32(b, at, v);
}
void PutName(std::vector<uint8_t>* b, size_t at, const std::string& name, size_t room) {
  memcpy(&(*b)[at], name.data(), name.size() < room ? name.size() : room);
}

// The full 412-byte form of a cell.
std::vector<uint8_t> CellBytes(const MapCellSpec& c) {
  std::vector<uint8_t> b(412, 0);
  for (int k = 0; k < 4; ++k) {
    PutF(&b, 0x000 + k * 4, c.height[k]);
    for (int i = 0; i < 3; ++i) PutF(&b, 0x010 + k * 12 + i * 4, c.pos[k][i]);
    Put32(&b, 0x040 + k * 4, c.cornerColour[k]);
    for (int i = 0; i < 2; ++i) {
      Put32(&b, 0x058 + k * 8 + i * 4, (uint32_t)c.topUV[k][i]);
      Put32(&b, 0x084 + k * 8 + i * 4, (uint32_t)c.eastUV[k][i]);
      Put32(&b, 0x0A4 + k * 8 + i * 4, (uint32_t)c.southUV[k][i]);
    }
    for (int i = 0; i < 3; ++i) PutF(&b, 0x0FC + k * 12 + i * 4, c.normal[k][i]);
    Put32(&b, 0x12C + k * 4, (uint32_t)c.smooth[k]);
    for (int s = 0; s < 6; ++s) Put32(&b, 0x13C + (k * 6 + s) * 4, c.faceColour[k][s]);
  }
  Put32(&b, 0x050, (uint32_t)c.walkable);
  Put32(&b, 0x054, (uint32_t)c.topMaterial);
  Put32(&b, 0x078, (uint32_t)c.topSplit);
  Put32(&b, 0x07C, (uint32_t)c.eastMaterial);
  Put32(&b, 0x080, (uint32_t)c.southMaterial);
  Put32(&b, 0x0C4, (uint32_t)c.eastSplit);
  Put32(&b, 0x0C8, (uint32_t)c.southSplit);
  PutF(&b, 0x0CC, c.centerHeight);
  Put32(&b, 0x0D4, (uint32_t)c.modelSlot);
  for (int i = 0; i < 3; ++i) {
    PutF(&b, 0x0D8 + i * 4, c.modelOffset[i]);
    PutF(&b, 0x0E4 + i * 4, c.modelAngle[i]);
  }
  PutF(&b, 0x0F0, c.modelScale);
  Put32(&b, 0x0F8, (uint32_t)c.waterFlag);
  return b;
}

}  // namespace

MapCellSpec& MapCellSpec::Top(int32_t material, float h, int32_t tw, int32_t th) {
  topMaterial = material;
  Heights(h, h, h, h);
  // Corners (c, r+1), (c, r), (c+1, r+1), (c+1, r): v grows toward the near row.
  const int32_t uv[4][2] = {{0, th}, {0, 0}, {tw, th}, {tw, 0}};
  memcpy(topUV, uv, sizeof uv);
  centerHeight = h;
  return *this;
}

MapCellSpec& MapCellSpec::Heights(float h0, float h1, float h2, float h3) {
  height[0] = h0, height[1] = h1, height[2] = h2, height[3] = h3;
  centerHeight = (h0 + h1 + h2 + h3) / 4;
  return *this;
}

MapWriter::MapWriter(int32_t width, int32_t height)
    : width_(width), height_(height), cells_((size_t)(width > 0 ? width : 0) * (height > 0 ? height : 0)) {
  light.dltType = D3DLIGHT_DIRECTIONAL;
  light.dcvDiffuse = {1, 1, 1, 1};
  light.dvDirection = {0.4f, -1.0f, 0.3f};
}

MapWriter& MapWriter::Material(const std::string& name, int32_t flags) {
  MapMaterialSpec m;
  m.name = name;
  m.flags = flags;
  materials.push_back(m);
  return *this;
}

MapWriter& MapWriter::Model(const std::string& name, int32_t blend, int32_t faceYaw, int32_t facePitch) {
  MapModelSpec m;
  m.name = name;
  m.blend = blend;
  m.faceYaw = faceYaw;
  m.facePitch = facePitch;
  models.push_back(m);
  return *this;
}

MapWriter& MapWriter::PatchFloat(size_t offset, float value) {
  uint32_t v;
  memcpy(&v, &value, 4);
  return Patch(offset, v);
}

std::vector<uint8_t> MapWriter::Build() const {
  std::vector<uint8_t> b(0x108, 0);
  memcpy(b.data(), "MAP", 4);
  Put32(&b, kMapVersion, version);
  Put32(&b, kMapMaterialAt, (uint32_t)MaterialAt());
  Put32(&b, kMapWidth, (uint32_t)width_);
  Put32(&b, kMapHeight, (uint32_t)height_);
  Put32(&b, kMapCellBytes, (uint32_t)cellBytes);
  Put32(&b, kMapMaterialBytes, (uint32_t)materialBytes);
  Put32(&b, kMapMaterialCount, (uint32_t)materials.size());
  Put32(&b, kMapModelBytes, (uint32_t)modelBytes);
  Put32(&b, kMapModelCount, (uint32_t)models.size());
  Put32(&b, 0x28, (uint32_t)lightOn);
  for (int i = 0; i < 4; ++i) PutF(&b, 0x2C + i * 4, ambient[i]);
  memcpy(&b[0x3C], &light, sizeof light);
  PutF(&b, kMapWaterHeight, waterHeight);
  for (int i = 0; i < 4; ++i) PutF(&b, 0xD8 + i * 4, waterColour[i]);
  Put32(&b, 0xE8, (uint32_t)mirror);
  const size_t mb = materialBytes > 0 ? (size_t)materialBytes : 0, kb = modelBytes > 0 ? (size_t)modelBytes : 0;
  const size_t cb = cellBytes > 0 ? (size_t)cellBytes : 0;
  for (const MapMaterialSpec& m : materials) {
    const size_t at = b.size();
    b.resize(at + mb, 0);
    if (mb == 0) continue;
    PutName(&b, at, m.name, mb < 0x12C ? mb : 0x12C);
    for (int i = 0; i < 17 && (size_t)(0x12C + i * 4 + 4) <= mb; ++i) PutF(&b, at + 0x12C + i * 4, m.material[i]);
    if (mb >= 0x174) Put32(&b, at + 0x170, (uint32_t)m.flags);
  }
  for (const MapModelSpec& m : models) {
    const size_t at = b.size();
    b.resize(at + kb, 0);
    if (kb == 0) continue;
    PutName(&b, at, m.name, kb < 0x120 ? kb : 0x120);
    const int32_t f[4] = {m.blend, m.filter, m.faceYaw, m.facePitch};
    for (int i = 0; i < 4 && (size_t)(0x120 + i * 4 + 4) <= kb; ++i) Put32(&b, at + 0x120 + i * 4, (uint32_t)f[i]);
  }
  for (const MapCellSpec& c : cells_) {
    std::vector<uint8_t> cell = CellBytes(c);
    cell.resize(cb, 0);  // a shorter record is cut, a longer one padded with zeros
    b.insert(b.end(), cell.begin(), cell.end());
  }
  for (const auto& p : patches_) Put32(&b, p.first, p.second);
  if (truncate_ && *truncate_ < b.size()) b.resize(*truncate_);
  return b;
}

}  // namespace testkit
