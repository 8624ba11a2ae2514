// The device-free half of the map load: corners, walls, faces with their slots and colours, file
// versions, normals, the light, placed models, cell record sizes, the water mesh, and hostile
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/log.h"
#include "testkit/game_files.h"
#include "testkit/map_writer.h"
#include "world/map.h"

namespace {

using testkit::MapWriter;

// Keeps one parse result alive for the length of a test. The destructor frees the context, so the
// vertex lists can be read until the object goes out of scope and no test has to free them.
struct Parsed {
  IMap map;
  MapLoadContext ctx{};
  ~Parsed() { MapLoadContext_Free(&ctx); }
  // Lists are indexed by the material number a cell stores. Number 0 is the built-in default, so
  // list 1 belongs to the first material given to the writer.
  const MapVertexList& List(int material) const { return ctx.lists[material]; }
  // Cells lie row by row: in a map 5 wide, cell (3, 2) is at 2 * 5 + 3 = 13. The caller keeps c
  // and r inside the grid.
  const MapCell& Cell(int c, int r) const { return map.cells[(size_t)r * map.width + c]; }
};

// Builds the file in memory and parses it without a device. A failed parse is reported with the
// log but does not end the test, so the caller still gets an object. The bytes die on return, so
// whatever tests read later must be the map's or the context's own copy.
std::unique_ptr<Parsed> Parse(const MapWriter& w, float angle = 0, std::vector<MapTextureSize> sizes = {}) {
  // The result lives on the heap and is handed over by pointer: a copied Parsed would run the
  // destructor twice on the same context.
  auto p = std::make_unique<Parsed>();
  std::vector<uint8_t> bytes = w.Build();
  EXPECT_EQ(ParseMapFile(&p->map, "t.map", bytes.data(), bytes.size(), angle, sizes.data(), (int32_t)sizes.size(),
                         &p->ctx),
            1)
      << testkit::ReadLog();
  return p;
}

// The tolerance absorbs the rounding of the sine and cosine that turned corners go through. The
// text names the case, since most callers run in loops.
void ExpectVec(const Vec3& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-5) << what;
  EXPECT_NEAR(v.y, y, 1e-5) << what;
  EXPECT_NEAR(v.z, z, 1e-5) << what;
}

std::string LogText() { return testkit::ReadLog(); }
// Tests that search the log call this first, so that they find only lines written after it and not
// those of an earlier case.
void MarkLog() {
  RestartLog();
  WriteLog("--");
}

// Fixes the corner numbering that the other tests rely on: corner / 2 steps in x and corner % 2
// steps towards the row's upper edge. Cell (1, 0) therefore has corner 0 at (1, -1) and corner 3
// at (2, 0). A quarter turn takes (x, z) to (z, -x), so corner 2 moves from (2, -1) to (-1, -2).
TEST(MapBuild, CornersAreTurnedByTheAngle) {
  MapWriter w(2, 1);
  w.Cell(1, 0).Heights(0.5f, 1.5f, 2.5f, 3.5f);
  struct Case {
    float angle;
    float corners[4][3];
  } cases[] = {
      {0, {{1, 0.5f, -1}, {1, 1.5f, 0}, {2, 2.5f, -1}, {2, 3.5f, 0}}},
      {1.5707964f, {{-1, 0.5f, -1}, {0, 1.5f, -1}, {-1, 2.5f, -2}, {0, 3.5f, -2}}},
  };
  for (const Case& c : cases) {
    auto p = Parse(w, c.angle);
    for (int k = 0; k < 4; ++k)
      ExpectVec(p->Cell(1, 0).cornerPos[k], c.corners[k][0], c.corners[k][1], c.corners[k][2],
                "corner " + std::to_string(k) + " at " + std::to_string(c.angle));
    // The height copy and the sampled grid stay unturned.
    Vec3 s;
    // Corner 2 of cell (1, 0) must come back as (2, 2.5, -1) at both angles, so code that samples
    // the grid works in unturned coordinates.
    MapGrid_SampleVertex(&p->map, &s, 1, 0, 2);
    ExpectVec(s, 2, 2.5f, -1, "sampled");
    // The copy holds four heights per cell: index 4 + 3 is corner 3 of the second cell.
    EXPECT_EQ(p->map.heightCopy[4 + 3], 3.5f);
    EXPECT_EQ(p->map.originX, 0.0f);
    EXPECT_EQ(p->map.originZ, -1.0f);
  }
}

// A wall joins two cells along their shared edge, and it is needed only if the heights at one end
// of that edge differ. An east wall compares corners 2 and 3 of the left cell with corners 0 and 1
// of the right one. In the last case 2 meets 2 but 2 meets 5, so the wall is built.
TEST(MapBuild, WallsOnlyWhereHeightsDiffer) {
  struct Case {
    float own[4], other[4];
    bool wall;
  } cases[] = {
      {{1, 1, 2, 2}, {2, 2, 3, 3}, false},  // the neighbour's near corners meet this cell's far ones
      {{1, 1, 2, 2}, {3, 3, 3, 3}, true},
      {{1, 1, 2, 2}, {2, 5, 3, 3}, true},  // one corner differing is enough
  };
  for (const Case& c : cases) {
    // West wall of the right neighbour (the left cell's east material).
    MapWriter east(2, 1);
    east.Material("m");
    east.Cell(0, 0).Heights(c.own[0], c.own[1], c.own[2], c.own[3]).eastMaterial = 1;
    // This cell has no right neighbour, so its east material must add nothing: the list holds 6
    // vertices, two triangles, and not 12.
    east.Cell(1, 0).Heights(c.other[0], c.other[1], c.other[2], c.other[3]).eastMaterial = 1;  // edge: none
    EXPECT_EQ(Parse(east)->List(1).count, c.wall ? 6 : 0);
    // South wall toward the next row: own corners 0 and 2 against the next cell's 1 and 3.
    MapWriter south(1, 2);
    south.Material("m");
    // The heights are reordered so that the same table serves the other direction: own[2] and
    // own[3] land on corners 0 and 2, and below other[0] and other[1] land on corners 1 and 3 of
    // the next row's cell. The compared pairs stay the same.
    south.Cell(0, 0).Heights(c.own[2], c.own[0], c.own[3], c.own[1]).southMaterial = 1;
    south.Cell(0, 1).Heights(c.other[2], c.other[0], c.other[3], c.other[1]).southMaterial = 1;  // last row
    EXPECT_EQ(Parse(south)->List(1).count, c.wall ? 6 : 0);
  }
}

// Packs the three numbers into an opaque colour, one byte each: cell 1, corner 3, slot 2 gives
// 0xFF010302. Each colour slot gets its own value, so a vertex's colour tells exactly which slot
// it was read from.
uint32_t Tag(int cell, int corner, int slot) { return 0xFF000000u | (uint32_t)cell << 16 | (uint32_t)corner << 8 | (uint32_t)slot; }

// Builds one face per case and checks its six vertices in list order, which fixes the winding, the
// diagonal, the colour slot and the texture coordinates together. A top face with split 0 is cut
// from corner 1 to corner 2, with split 1 from corner 0 to corner 3.
TEST(MapBuild, FacesTakeTheirSlotsCornersAndColourSlots) {
  // Cells: 0 = (0, 0), 1 = (1, 0), 2 = (0, 1). Top of cell 0 in material 1, the west wall of
  // cell 1 (cell 0's east wall) in 2, the south wall of cell 0 in 3.
  struct Expect {
    int cell, corner, slot, uv;  // uv: which of the face's four uv entries
  };
  // The face number is also its material number, so the list of that number holds this face alone.
  struct Case {
    int face, split;
    Expect v[6];
  } cases[] = {
      {1, 0, {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 2, 1, 2}, {0, 2, 0, 2}, {0, 1, 1, 1}, {0, 3, 0, 3}}},
      {1, 1, {{0, 0, 0, 0}, {0, 3, 1, 3}, {0, 2, 0, 2}, {0, 0, 1, 0}, {0, 1, 0, 1}, {0, 3, 0, 3}}},
      {2, 0, {{0, 3, 3, 0}, {1, 1, 3, 1}, {0, 2, 2, 2}, {0, 2, 2, 2}, {1, 1, 3, 1}, {1, 0, 2, 3}}},
      {2, 1, {{0, 3, 2, 0}, {1, 0, 3, 3}, {0, 2, 3, 2}, {0, 3, 2, 0}, {1, 1, 2, 1}, {1, 0, 3, 3}}},
      {3, 0, {{0, 2, 5, 0}, {2, 3, 4, 1}, {0, 0, 5, 2}, {0, 0, 5, 2}, {2, 3, 4, 1}, {2, 1, 4, 3}}},
      {3, 1, {{0, 2, 4, 0}, {2, 1, 5, 3}, {0, 0, 4, 2}, {0, 2, 4, 0}, {2, 3, 5, 1}, {2, 1, 5, 3}}},
  };
  for (const Case& c : cases) {
    MapWriter w(2, 2);
    // From version 0x203 on the colours come from the record's face slots. An older version would
    // fill them from the corner colours and the tags would be lost.
    w.version = 0x204;
    w.Material("a").Material("b").Material("c");
    // Level cells at three different heights make both walls of cell 0 appear: 0 against 1 to the
    // east and 0 against 2 to the south.
    const float heights[3] = {0, 1, 2};
    const int cells[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
      testkit::MapCellSpec& s = w.Cell(cells[i][0], cells[i][1]);
      s.Heights(heights[i], heights[i], heights[i], heights[i]);
      for (int k = 0; k < 4; ++k)
        for (int t = 0; t < 6; ++t) s.faceColour[k][t] = Tag(i, k, t);
    }
    w.Cell(1, 1).Heights(2, 2, 2, 2);
    testkit::MapCellSpec& own = w.Cell(0, 0);
    // Distinct texel coordinates per entry: u = 10 j + face, v = 20 j.
    for (int j = 0; j < 4; ++j) {
      own.topUV[j][0] = 10 * j + 1, own.topUV[j][1] = 20 * j;
      own.eastUV[j][0] = 10 * j + 2, own.eastUV[j][1] = 20 * j;
      own.southUV[j][0] = 10 * j + 3, own.southUV[j][1] = 20 * j;
    }
    // Just one face gets a material in each case; faces without one add no vertices.
    if (c.face == 1) own.topMaterial = 1, own.topSplit = c.split;
    if (c.face == 2) own.eastMaterial = 2, own.eastSplit = c.split;
    if (c.face == 3) own.southMaterial = 3, own.southSplit = c.split;
    // With all textures 2 wide and 4 high, texel coordinates are divided by 2 and 4. Both are
    // powers of two, so the quotients are exact and can be compared without a tolerance.
    auto p = Parse(w, 0, {{2, 4}, {2, 4}, {2, 4}});
    const MapVertexList& list = p->List(c.face);
    // The loop below reads six vertices, so a shorter list has to end the test here.
    ASSERT_EQ(list.count, 6) << "face " << c.face;
    for (int n = 0; n < 6; ++n) {
      const Expect& e = c.v[n];
      const MapVertex& v = list.vertices[n];
      const std::string what = "face " + std::to_string(c.face) + " split " + std::to_string(c.split) + " vertex " +
                               std::to_string(n);
      EXPECT_EQ(v.color, Tag(e.cell, e.corner, e.slot)) << what;
      // A wall takes corners from two cells. The expected position is looked up in the cell that
      // owns the corner, and the vertex must repeat it bit for bit or gaps could show between
      // faces.
      const Vec3& pos = p->Cell(cells[e.cell][0], cells[e.cell][1]).cornerPos[e.corner];
      EXPECT_EQ(v.x, pos.x) << what;
      EXPECT_EQ(v.y, pos.y) << what;
      EXPECT_EQ(v.z, pos.z) << what;
      // Walls read their uv entries backwards (entry 3 - j for slot j).
      const int entry = c.face == 1 ? e.uv : 3 - e.uv;
      EXPECT_EQ(v.tu, (10.0f * entry + c.face) / 2) << what;
      EXPECT_EQ(v.tv, 20.0f * entry / 4) << what;
    }
  }
}

// Two features came into the format at different versions: face colours of their own at 0x203 and
// material flags at 0x204. Before these the parse must fill in the corner's colour and 0, whatever
// the writer was given.
TEST(MapBuild, VersionsDecideFaceColoursAndMaterialFlags) {
  struct Case {
    uint32_t version;
    bool fromCornerColour;
    int32_t flags;
  } cases[] = {{0x200, true, 0}, {0x202, true, 0}, {0x203, false, 0}, {0x204, false, 1}};
  for (const Case& c : cases) {
    MapWriter w(1, 1);
    w.version = c.version;
    w.Material("a", 1);
    testkit::MapCellSpec& s = w.Cell(0, 0);
    for (int k = 0; k < 4; ++k) {
      s.cornerColour[k] = 0xFF000010u + (uint32_t)k;
      // The alpha byte 0x80 sets these apart from the corner colours, and k * 6 + t numbers the 24
      // slots from 0 to 23, so a swapped corner or slot is noticed.
      for (int t = 0; t < 6; ++t) s.faceColour[k][t] = 0x80000000u | (uint32_t)(k * 6 + t);
    }
    auto p = Parse(w);
    for (int k = 0; k < 4; ++k)
      for (int t = 0; t < 6; ++t)
        EXPECT_EQ(p->Cell(0, 0).faceColour[k][t], c.fromCornerColour ? 0xFF000010u + (uint32_t)k : 0x80000000u | (uint32_t)(k * 6 + t))
            << std::hex << c.version;
    EXPECT_EQ(p->map.materials[1].flags, c.flags) << std::hex << c.version;
    // The file has one material; the built-in default at index 0 makes it two, which is why the
    // file's own material is found at index 1.
    EXPECT_EQ(p->map.materialCount, 2);
    EXPECT_EQ(p->map.materials[0].material.dcvAmbient.r, 1.0f);  // the built-in default
    EXPECT_EQ(p->map.materials[0].material.dcvDiffuse.r, 0.0f);
  }
}

// A normal can come from the record, from the mean of the triangles around a grid point, or from
// the face itself. The first half tells these apart on a flat cell, the second checks the mean on
// a slope.
TEST(MapBuild, NormalsOfAOneCellMapAndOfAnInteriorPoint) {
  MapWriter one(1, 1);
  one.Material("a");
  testkit::MapCellSpec& s = one.Cell(0, 0);
  s.Top(1, 0);
  s.eastMaterial = s.southMaterial = 1;  // no neighbours: no walls
  // The records hold (5, 6, 7) to (8, 6, 7), values no geometry here could give. Corner 1 lies on
  // grid point (0, 0) and is replaced by a computed normal; the other three lie on the map's far
  // edges and keep theirs.
  for (int k = 0; k < 4; ++k) s.normal[k][0] = 5.0f + k, s.normal[k][1] = 6, s.normal[k][2] = 7;
  s.smooth[0] = 1;
  auto p = Parse(one);
  ExpectVec(p->Cell(0, 0).cornerNormal[1], 0, 1, 0, "grid point (0, 0)");
  for (int k : {0, 2, 3}) ExpectVec(p->Cell(0, 0).cornerNormal[k], 5.0f + k, 6, 7, "record normal");
  ASSERT_EQ(p->List(1).count, 6);
  for (int n = 0; n < 6; ++n) {
    const MapVertex& v = p->List(1).vertices[n];
    // Corner 0 is the only one at x = 0, z = -1. The other vertices take the flat face's normal,
    // straight up.
    const bool corner0 = v.x == 0 && v.z == -1;
    EXPECT_EQ(v.nx, corner0 ? 5.0f : 0.0f) << n;  // smooth corner 0 keeps the record's normal
    EXPECT_EQ(v.ny, corner0 ? 6.0f : 1.0f) << n;
  }
  // On the plane y = x every triangle's normal is (-1, 1, 0): so is the mean at grid point (1, 1).
  MapWriter plane(3, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) plane.Cell(c, r).Heights((float)c, (float)c, c + 1.0f, c + 1.0f);
  auto q = Parse(plane);
  // Grid point (1, 1) is shared by four cells, as a different corner of each, and all four must
  // get the same normal. The mean is not scaled to length 1: it stays (-1, 1, 0).
  ExpectVec(q->Cell(1, 1).cornerNormal[1], -1, 1, 0, "own");
  ExpectVec(q->Cell(0, 1).cornerNormal[3], -1, 1, 0, "left");
  ExpectVec(q->Cell(1, 0).cornerNormal[0], -1, 1, 0, "above");
  ExpectVec(q->Cell(0, 0).cornerNormal[2], -1, 1, 0, "upper left");
}

// A directional light has no distance, so the parse sets its attenuation to 1, 0, 0 and its range
// to the maximum whatever the file holds. A point light needs its own values and keeps them.
TEST(MapBuild, DirectionalLightIsCompletedPointLightKept) {
  for (D3DLIGHTTYPE type : {D3DLIGHT_DIRECTIONAL, D3DLIGHT_POINT}) {
    MapWriter w(1, 1);
    w.light.dltType = type;
    w.light.dvAttenuation0 = 0.25f;
    w.light.dvAttenuation1 = 0.5f;
    w.light.dvAttenuation2 = 0.75f;
    w.light.dvRange = 12;
    w.lightOn = 1;
    w.ambient[1] = 0.5f;
    auto p = Parse(w);
    const D3DLIGHT7& l = p->map.light;
    const bool dir = type == D3DLIGHT_DIRECTIONAL;
    EXPECT_EQ(l.dvAttenuation0, dir ? 1.0f : 0.25f);
    EXPECT_EQ(l.dvAttenuation1, dir ? 0.0f : 0.5f);
    EXPECT_EQ(l.dvAttenuation2, dir ? 0.0f : 0.75f);
    EXPECT_EQ(l.dvRange, dir ? D3DLIGHT_RANGE_MAX : 12.0f);
    EXPECT_EQ(l.dvDirection.y, -1.0f);
    EXPECT_EQ(p->map.lightOn, 1);
    EXPECT_EQ(p->map.ambient[1], 0.5f);
    // The completed values go into the map's light only; the header copy must stay equal to the
    // file's bytes.
    EXPECT_EQ(memcmp(p->map.header, w.Build().data(), MAP_HEADER_BYTES), 0);
  }
}

// Slots count from 1, and this map has two models. Slot 3 lies past the table and 0 and -1 name no
// model, so two of the five cells place an instance.
TEST(MapBuild, OnlyModelSlotsOneToKPlaceInstances) {
  MapWriter w(5, 1);
  w.Model("a.m").Model("b.m");
  const int slots[5] = {1, 2, 3, 0, -1};
  for (int c = 0; c < 5; ++c) w.Cell(c, 0).modelSlot = slots[c];
  auto p = Parse(w);
  EXPECT_EQ(p->map.modelSlotCount, 2);
  EXPECT_EQ(p->map.instanceCount, 2);
  // Without a device no model loads: every slot is empty (id 0).
  EXPECT_EQ(p->map.modelSlots[0].id, 0);
  // A slot number without any model table places nothing, and no instance array is allocated.
  MapWriter none(1, 1);
  none.Cell(0, 0).modelSlot = 1;
  EXPECT_EQ(Parse(none)->map.instances, nullptr);
}

// The record size comes from the file, not from the struct. 300 bytes end before the smooth flags
// and face colours, which must then read as 0. With 500 the surplus is skipped. The second cell's
// height of 2 shows that the step between records is the file's size in both cases.
TEST(MapBuild, ShortRecordsLeaveZerosLongOnesAreCut) {
  for (int32_t bytes : {300, 500}) {
    MapWriter w(2, 1);
    w.cellBytes = bytes;
    for (int c = 0; c < 2; ++c) {
      testkit::MapCellSpec& s = w.Cell(c, 0);
      s.Heights(c + 1.0f, 0, 0, 0);
      s.waterFlag = 1;
      s.smooth[2] = 1;
      s.faceColour[0][0] = 0xFF123456;
    }
    w.waterHeight = -5;
    auto p = Parse(w);
    for (int c = 0; c < 2; ++c) {
      const MapCell& cell = p->Cell(c, 0);
      EXPECT_EQ(cell.cornerHeight[0], c + 1.0f) << bytes;
      EXPECT_EQ(cell.cornerSmooth[2], bytes > 300 ? 1 : 0) << bytes;
      EXPECT_EQ(cell.faceColour[0][0], bytes > 300 ? 0xFF123456u : 0u) << bytes;
      EXPECT_EQ(cell.waterFlag, 0);  // nothing under water
    }
  }
}

// A bad material number costs its own face, not the load. The wall and the valid top still get
// their 6 vertices each.
TEST(MapBuild, FacesOfMaterialsOutsideTheTableAreLeftOutWithOneLine) {
  MarkLog();
  MapWriter w(2, 1);
  w.Material("a").Material("b");
  w.Cell(0, 0).Top(3, 0);
  w.Cell(1, 0).Top(-1, 0);  // the field's shadow tests negative top materials
  // The cells differ in height, 0 against 1, so this wall is built.
  w.Cell(0, 0).eastMaterial = 1;
  w.Cell(1, 0).Heights(1, 1, 1, 1).topMaterial = 2;
  auto p = Parse(w);
  EXPECT_EQ(p->List(1).count, 6);  // the wall
  EXPECT_EQ(p->List(2).count, 6);
  EXPECT_EQ(p->Cell(1, 0).topMaterial, 2);
  const std::string log = LogText();
  EXPECT_NE(log.find("IMap::Load: faces of material 3 outside 1..2 left out: \"t.map\""), std::string::npos) << log;
  // Equal first and last positions mean that the word occurs once; the check above has ruled out
  // that it is missing.
  EXPECT_EQ(log.find("outside"), log.rfind("outside"));  // one line for the map
}

// ---- water mesh ----

MapWriter WaterBlock(int w, int h, float level) {
  // Ground at -1 with every cell flagged as water, so the level alone decides: 0 floods the whole
  // block, -2 lies under it and leaves it dry.
  MapWriter m(w, h);
  m.waterHeight = level;
  m.waterColour[3] = 0.5f;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      m.Cell(c, r).Heights(-1, -1, -1, -1);
      m.Cell(c, r).waterFlag = 1;
    }
  return m;
}

TEST(MapWater, NothingUnderWaterGivesNoWater) {
  auto p = Parse(WaterBlock(2, 2, -2));
  EXPECT_EQ(p->map.water, nullptr);
  // The flag in the file is only a request. The parse clears it on cells whose ground nowhere lies
  // below the level, so later users of the flag see real water.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p->map.cells[i].waterFlag, 0);
  // One corner below the level is enough for a cell.
  MapWriter one = WaterBlock(2, 2, -2);
  one.Cell(1, 1).height[2] = -3;
  auto q = Parse(one);
  ASSERT_NE(q->map.water, nullptr);
  EXPECT_EQ(q->Cell(1, 1).waterFlag, 1);
  EXPECT_EQ(q->Cell(0, 0).waterFlag, 0);
  EXPECT_EQ(q->map.water->indexCount, 6);
}

// Cell (0, 0) is an edge if its diagonal neighbour (1, 1) has no water. Its other diagonals lie
// outside the map and do not count, or the wet case would be paler too.
TEST(MapWater, EdgeCellsAreMoreTransparent) {
  for (bool wet : {true, false}) {
    MapWriter w = WaterBlock(2, 2, 0);
    w.waterColour[0] = 1, w.waterColour[1] = 0.5f, w.waterColour[2] = 0.25f;
    w.Cell(1, 1).waterFlag = wet;
    w.Cell(1, 0).waterFlag = 0;  // an orthogonal neighbour does not count
    auto p = Parse(w);
    ASSERT_NE(p->map.water, nullptr);
    const MapWater& water = *p->map.water;
    const uint32_t alpha = wet ? 127 : 102;  // 0.5 × 255, or 0.5 × 0.8 × 255, truncated
    for (int i = 0; i < 6; ++i) {
      // Cell (0, 0) comes first in row order: its six indices.
      EXPECT_EQ(water.vertices[water.indices[i]].color, alpha << 24 | 0xFF7F3Fu) << wet;
      EXPECT_EQ(water.sources[water.indices[i]].column, 0);
    }
    EXPECT_EQ(water.mirror, 1);
    EXPECT_EQ(water.height, 0.0f);
  }
}

// Four cells of four corners would make 16 vertices; merging leaves the 3 × 3 grid points. Each
// cell still adds six indices.
TEST(MapWater, SharedCornersMerge) {
  auto p = Parse(WaterBlock(2, 2, 0));
  const MapWater& w = *p->map.water;
  EXPECT_EQ(w.vertexCount, 9);
  EXPECT_EQ(w.sourceCount, 9);
  EXPECT_EQ(w.indexCount, 24);
  for (int i = 0; i < w.vertexCount; ++i) {
    EXPECT_EQ(w.vertices[i].y, 0.0f);
    EXPECT_EQ(w.vertices[i].tu1, 0.0f);
    // The source names the first cell corner at that position.
    const MapWaterSource& s = w.sources[i];
    // Checks that a source leads back to its position: corner 3 of cell (0, 0) gives x = 0 + 1 and
    // z = -1 + 1 = 0.
    EXPECT_EQ(w.vertices[i].x, (float)(s.column + s.corner / 2));
    EXPECT_EQ(w.vertices[i].z, -(float)(s.row + 1) + (float)(s.corner % 2));
  }
  // The same with the grid turned: positions still meet exactly.
  EXPECT_EQ(Parse(WaterBlock(3, 2, 0), 0.7f)->map.water->vertexCount, 12);
}

// Water and ground must be cut along the same diagonal. One cell is used so that no merging can
// replace a corner by a neighbour's.
TEST(MapWater, TrianglesFollowTheGroundsDiagonal) {
  struct Case {
    int split;
    int corners[6];
  } cases[] = {{0, {0, 1, 2, 2, 1, 3}}, {1, {0, 1, 3, 0, 3, 2}}};
  for (const Case& c : cases) {
    MapWriter w = WaterBlock(1, 1, 0);
    w.Cell(0, 0).topSplit = c.split;
    auto p = Parse(w);
    const MapWater& water = *p->map.water;
    ASSERT_EQ(water.indexCount, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(water.sources[water.indices[i]].corner, c.corners[i]) << c.split;
  }
}

// Direct3D 7 indices are 16 bits wide, so a larger mesh is left out whole. 256 × 256 cells need
// 257 × 257 = 66049 vertices. The load still succeeds, with the water flags cleared.
TEST(MapWater, MoreThan65535VerticesMakeNoWater) {
  MarkLog();
  MapWriter w = WaterBlock(256, 256, 0);
  w.cellBytes = 0x100;  // heights and the water flag fit
  auto p = Parse(w);
  EXPECT_EQ(p->map.water, nullptr);
  EXPECT_EQ(p->Cell(100, 100).waterFlag, 0);
  EXPECT_NE(LogText().find("IMap::Load: water of more than 65535 vertices left out: \"t.map\""), std::string::npos);
  // 255 × 255 cells need 256 × 256 vertices: one too many; 255 × 254 fit.
  EXPECT_EQ(Parse(WaterBlock(255, 255, 0))->map.water, nullptr);
  EXPECT_EQ(Parse(WaterBlock(255, 254, 0))->map.water->vertexCount, 65280);
}

// ---- hostile files ----

bool MapEmpty(const IMap& m) {
  // The header is compared as well, since a failed parse must not leave even the copied header
  // behind.
  static const uint8_t zero[MAP_HEADER_BYTES] = {};
  return !m.modelSlots && !m.materials && !m.instances && !m.heightCopy && !m.cells && !m.water && m.width == 0 &&
         m.height == 0 && m.materialCount == 0 && memcmp(m.header, zero, sizeof zero) == 0;
}

// Each case breaks one thing in a file that is otherwise valid, and must produce exactly its own
// message. The base has a material, a model and a water cell, so that every table is there to be
// broken.
TEST(MapBuild, HostileFilesFailWithALogLineAndLeaveTheMapEmpty) {
  using namespace testkit;
  auto base = [] {
    MapWriter w(2, 2);
    w.Material("a").Model("m.m");
    w.Cell(0, 0).Top(1, 0).modelSlot = 1;
    w.Cell(1, 1).waterFlag = 1;
    return w;
  };
  auto with = [&](auto change) {
    MapWriter w = base();
    change(w);
    return w;
  };
  // The offset of the last cell's record: bad numbers placed there are found only if the check
  // runs through all cells.
  const size_t cell = base().CellAt(1, 1);
  // Some values aim at 32-bit arithmetic. 0x10000 × 0x10000 wraps to 0, so each side must be
  // checked before the product. An offset of 0xFFFFFFF0 plus a record size wraps to a small number
  // and would seem to lie inside the file. A name that fills its field leaves no room for the
  // ending zero.
  struct Case {
    const char* why;
    MapWriter w;
  } cases[] = {
      {"Header cut short", base().TruncateTo(0x107)},
      {"Version below 0x200", with([](MapWriter& w) { w.version = 0x1FF; })},
      {"Grid size out of range", base().Patch(kMapWidth, 0)},
      {"Grid size out of range", base().Patch(kMapHeight, 257)},
      {"Grid size out of range", base().Patch(kMapWidth, 0x10000).Patch(kMapHeight, 0x10000)},
      {"Grid size out of range", base().Patch(kMapWidth, 0xFFFFFFFF)},
      {"Negative count", base().Patch(kMapMaterialCount, 0xFFFFFFFF)},
      {"Negative count", base().Patch(kMapModelCount, 0x80000000)},
      {"Material record too small", with([](MapWriter& w) { w.version = 0x203, w.materialBytes = 0x16F; })},
      {"Material record too small", with([](MapWriter& w) { w.materialBytes = 0x173; })},
      {"Model record too small", with([](MapWriter& w) { w.modelBytes = 0x12F; })},
      {"Negative cell record size", base().Patch(kMapCellBytes, 0xFFFFFFFC)},
      {"Records beyond the end of the file", base().TruncateTo(base().Build().size() - 1)},
      {"Records beyond the end of the file", base().Patch(kMapMaterialAt, 0xFFFFFFF0)},
      {"Records beyond the end of the file", base().Patch(kMapMaterialCount, 0x7FFFFFFF)},
      {"Records beyond the end of the file", base().Patch(kMapCellBytes, 0x7FFFFFFF)},
      {"Material name without terminator", with([](MapWriter& w) { w.materials[0].name = std::string(0x12C, 'x'); })},
      {"Model name without terminator", with([](MapWriter& w) { w.models[0].name = std::string(0x120, 'y'); })},
      {"Water height not a number", base().PatchFloat(kMapWaterHeight, NAN)},
      {"Water height not a number", base().PatchFloat(kMapWaterHeight, INFINITY)},
      {"Cell number not finite", base().PatchFloat(cell + 0x00, NAN)},
      {"Cell number not finite", base().PatchFloat(cell + 0xCC, -INFINITY)},
      {"Cell number not finite", base().PatchFloat(cell + 0xD8, NAN)},
      {"Cell number not finite", base().PatchFloat(cell + 0xE8, INFINITY)},
      {"Cell number not finite", base().PatchFloat(cell + 0xF0, NAN)},
      {"Cell number not finite", base().PatchFloat(cell + 0xFC, NAN)},
  };
  for (Case& c : cases) {
    MarkLog();
    std::vector<uint8_t> bytes = c.w.Build();
    IMap map;
    MapLoadContext ctx{};
    EXPECT_EQ(ParseMapFile(&map, "bad.map", bytes.data(), bytes.size(), 0, nullptr, 0, &ctx), 0) << c.why;
    EXPECT_TRUE(MapEmpty(map)) << c.why;
    // No lists may be left on failure, which is also why this loop never frees the context.
    EXPECT_EQ(ctx.lists, nullptr);
    EXPECT_NE(LogText().find(std::string("IMap::Load: ") + c.why + ": \"bad.map\"\r\n"), std::string::npos)
        << c.why << "\n" << LogText();
  }
  // A foreign magic is no map: refused without a word.
  MarkLog();
  for (const char* magic : {"MAP\x01", "PAM\0", "MA\0\0"}) {
    std::vector<uint8_t> bytes = base().Build();
    // Copies exactly four bytes, zeros included; the first entry shows that the fourth byte counts
    // too.
    memcpy(bytes.data(), magic, 4);
    IMap map;
    MapLoadContext ctx{};
    EXPECT_EQ(ParseMapFile(&map, "bad.map", bytes.data(), bytes.size(), 0, nullptr, 0, &ctx), 0);
    EXPECT_TRUE(MapEmpty(map));
  }
  EXPECT_EQ(LogText().find("IMap"), std::string::npos);
  // The largest grid and empty records load.
  MapWriter big(256, 256);
  // Records of 0 bytes are legal and leave every cell zero, so this file needs no cell data at
  // all.
  big.cellBytes = 0;
  auto p = Parse(big);
  EXPECT_EQ(p->map.width, 256);
  EXPECT_EQ(p->Cell(255, 255).topMaterial, 0);
}

}  // namespace
