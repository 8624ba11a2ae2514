// Writer of terrain map files for tests.
#include "testkit/map_writer.h"

#include <cstring>

#include "testkit/le_bytes.h"

namespace testkit {

namespace {

// Serialises a terrain map described in memory. The chained calls and public fields only collect
// settings; Build then lays out a fixed header, the material records, the model records and the
// cells, in that order. Record sizes are settable, so each record is cut or padded to the size the
// header announces. Raw patches go over the finished layout and truncation comes last. Build
// changes nothing in the writer, so it can be called again after further edits.
void PutName(std::vector<uint8_t>* b, size_t at, const std::string& name, size_t room) {
  memcpy(&(*b)[at], name.data(), name.size() < room ? name.size() : room);
}

// The full 412-byte form of a cell.
std::vector<uint8_t> CellBytes(const MapCellSpec& c) {
  // The offsets below belong to this full size: the last face colour, at 0x198, ends exactly at
  // byte 412.
  std::vector<uint8_t> b(412, 0);
  for (int k = 0; k < 4; ++k) {
    PutLEFloat(&b, 0x000 + k * 4, c.height[k]);
    for (int i = 0; i < 3; ++i) PutLEFloat(&b, 0x010 + k * 12 + i * 4, c.pos[k][i]);
    PutLE32(&b, 0x040 + k * 4, c.cornerColour[k]);
    for (int i = 0; i < 2; ++i) {
      PutLE32(&b, 0x058 + k * 8 + i * 4, (uint32_t)c.topUV[k][i]);
      PutLE32(&b, 0x084 + k * 8 + i * 4, (uint32_t)c.eastUV[k][i]);
      PutLE32(&b, 0x0A4 + k * 8 + i * 4, (uint32_t)c.southUV[k][i]);
    }
    for (int i = 0; i < 3; ++i) PutLEFloat(&b, 0x0FC + k * 12 + i * 4, c.normal[k][i]);
    PutLE32(&b, 0x12C + k * 4, (uint32_t)c.smooth[k]);
    for (int s = 0; s < 6; ++s) PutLE32(&b, 0x13C + (k * 6 + s) * 4, c.faceColour[k][s]);
  }
  PutLE32(&b, 0x050, (uint32_t)c.walkable);
  PutLE32(&b, 0x054, (uint32_t)c.topMaterial);
  PutLE32(&b, 0x078, (uint32_t)c.topSplit);
  PutLE32(&b, 0x07C, (uint32_t)c.eastMaterial);
  PutLE32(&b, 0x080, (uint32_t)c.southMaterial);
  PutLE32(&b, 0x0C4, (uint32_t)c.eastSplit);
  PutLE32(&b, 0x0C8, (uint32_t)c.southSplit);
  PutLEFloat(&b, 0x0CC, c.centerHeight);
  PutLE32(&b, 0x0D4, (uint32_t)c.modelSlot);
  for (int i = 0; i < 3; ++i) {
    PutLEFloat(&b, 0x0D8 + i * 4, c.modelOffset[i]);
    PutLEFloat(&b, 0x0E4 + i * 4, c.modelAngle[i]);
  }
  PutLEFloat(&b, 0x0F0, c.modelScale);
  PutLE32(&b, 0x0F8, (uint32_t)c.waterFlag);
  return b;
}

}  // namespace

// Sets all four corners and the centre to h. With tw 64 and th 32 the corners get UVs (0, 32), (0,
// 0), (64, 32) and (64, 0).
MapCellSpec& MapCellSpec::Top(int32_t material, float h, int32_t tw, int32_t th) {
  topMaterial = material;
  Heights(h, h, h, h);
  // Corners (c, r+1), (c, r), (c+1, r+1), (c+1, r): v grows toward the near row.
  const int32_t uv[4][2] = {{0, th}, {0, 0}, {tw, th}, {tw, 0}};
  memcpy(topUV, uv, sizeof uv);
  centerHeight = h;
  return *this;
}

// The centre becomes the mean of the corners, so 0, 0, 2, 2 gives 1. A different centre height has
// to be assigned after this call.
MapCellSpec& MapCellSpec::Heights(float h0, float h1, float h2, float h3) {
  height[0] = h0, height[1] = h1, height[2] = h2, height[3] = h3;
  centerHeight = (h0 + h1 + h2 + h3) / 4;
  return *this;
}

// A zero or negative side gives no cells, but Build still writes the side to the header as given.
// Cell() must not be used on such a map.
MapWriter::MapWriter(int32_t width, int32_t height)
    : width_(width), height_(height), cells_((size_t)(width > 0 ? width : 0) * (height > 0 ? height : 0)) {
  light.dltType = D3DLIGHT_DIRECTIONAL;
  light.dcvDiffuse = {1, 1, 1, 1};
  light.dvDirection = {0.4f, -1.0f, 0.3f};
}

// Each added record shifts what lies behind it, so take ModelAt() or CellAt() for a patch only
// after the last material and model are in.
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
  PutLE32(&b, kMapVersion, version);
  PutLE32(&b, kMapMaterialAt, (uint32_t)MaterialAt());
  PutLE32(&b, kMapWidth, (uint32_t)width_);
  PutLE32(&b, kMapHeight, (uint32_t)height_);
  PutLE32(&b, kMapCellBytes, (uint32_t)cellBytes);
  PutLE32(&b, kMapMaterialBytes, (uint32_t)materialBytes);
  PutLE32(&b, kMapMaterialCount, (uint32_t)materials.size());
  PutLE32(&b, kMapModelBytes, (uint32_t)modelBytes);
  PutLE32(&b, kMapModelCount, (uint32_t)models.size());
  PutLE32(&b, 0x28, (uint32_t)lightOn);
  for (int i = 0; i < 4; ++i) PutLEFloat(&b, 0x2C + i * 4, ambient[i]);
  // Copied as the struct lies in memory, unlike the fields around it, so its layout must match the
  // file's.
  memcpy(&b[0x3C], &light, sizeof light);
  PutLEFloat(&b, kMapWaterHeight, waterHeight);
  for (int i = 0; i < 4; ++i) PutLEFloat(&b, 0xD8 + i * 4, waterColour[i]);
  PutLE32(&b, 0xE8, (uint32_t)mirror);
  const size_t mb = materialBytes > 0 ? (size_t)materialBytes : 0, kb = modelBytes > 0 ? (size_t)modelBytes : 0;
  const size_t cb = cellBytes > 0 ? (size_t)cellBytes : 0;
  for (const MapMaterialSpec& m : materials) {
    const size_t at = b.size();
    b.resize(at + mb, 0);
    // With no bytes in the record, taking the address of its first byte would index past the end
    // of the vector.
    if (mb == 0) continue;
    PutName(&b, at, m.name, mb < 0x12C ? mb : 0x12C);
    // Only floats that fit whole are written: a record of 310 bytes has 10 left after the name and
    // gets two. All 17 end at 0x170, where the flags start.
    for (int i = 0; i < 17 && (size_t)(0x12C + i * 4 + 4) <= mb; ++i) PutLEFloat(&b, at + 0x12C + i * 4, m.material[i]);
    if (mb >= 0x174) PutLE32(&b, at + 0x170, (uint32_t)m.flags);
  }
  for (const MapModelSpec& m : models) {
    const size_t at = b.size();
    b.resize(at + kb, 0);
    if (kb == 0) continue;
    PutName(&b, at, m.name, kb < 0x120 ? kb : 0x120);
    const int32_t f[4] = {m.blend, m.filter, m.faceYaw, m.facePitch};
    for (int i = 0; i < 4 && (size_t)(0x120 + i * 4 + 4) <= kb; ++i) PutLE32(&b, at + 0x120 + i * 4, (uint32_t)f[i]);
  }
  for (const MapCellSpec& c : cells_) {
    std::vector<uint8_t> cell = CellBytes(c);
    cell.resize(cb, 0);  // a shorter record is cut, a longer one padded with zeros
    b.insert(b.end(), cell.begin(), cell.end());
  }
  // Patches apply in the order they were added, so the later of two at one offset wins. One beyond
  // the end lengthens the file, and the cut below still applies to that.
  for (const auto& p : patches_) PutLE32(&b, p.first, p.second);
  if (truncate_ && *truncate_ < b.size()) b.resize(*truncate_);
  return b;
}

}  // namespace testkit
