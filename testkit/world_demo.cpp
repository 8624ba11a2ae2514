// The demonstration world: maps, models and textures made by code.
#include "testkit/world_demo.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "media/d3d_state.h"
#include "testkit/bmp.h"
#include "testkit/game_files.h"
#include "testkit/model_writer.h"

namespace testkit {

namespace {

constexpr int kTex = 64;

// Hashes a position and a seed with wrapping unsigned arithmetic, so the same inputs give the same
// value in every run and the pictures stay reproducible. Each texture passes its own seed, which
// keeps their grain from lining up.
uint32_t Noise(int x, int y, uint32_t seed) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Calls rgbAt once per pixel, row by row from y = 0, and stores the result at y * w + x. The mask
// drops everything above the 24 colour bits.
template <class F>
std::vector<uint8_t> Picture(int w, int h, F rgbAt) {
  BmpDesc d;
  d.width = w;
  d.height = h;
  d.bitCount = 24;
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = rgbAt(x, y) & 0xFFFFFF;
  return WriteBmp(d, px);
}

// Clamps each channel before shifting, so an overflow cannot spill into its neighbour. Near the
// middle of Glow the blue sum reaches about 273 and is stored as 255.
uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

std::vector<uint8_t> Grass() {
  return Picture(kTex, kTex, [](int x, int y) {
    int n = (int)(Noise(x, y, 1) & 31);
    int blade = ((x * 7 + y * 3) % 11 == 0) ? 25 : 0;
    return Rgb(70 + n / 2, 130 + n + blade, 50 + n / 3);
  });
}
std::vector<uint8_t> Sand() {
  return Picture(kTex, kTex, [](int x, int y) {
    // The mask 23 keeps bits 0 to 2 and bit 4, so n is 0 to 7 or 16 to 23, which gives two
    // separate bands of brightness.
    int n = (int)(Noise(x, y, 2) & 23);
    return Rgb(200 + n, 180 + n, 130 + n / 2);
  });
}
// Stone blocks with dark mortar lines.
std::vector<uint8_t> Stone() {
  return Picture(kTex, kTex, [](int x, int y) {
    // Odd rows shift by half a 32-pixel block, as in brickwork: in row 1 the upright joint falls
    // at x = 16 and 17 instead of 0 and 1.
    int row = y / 16, off = (row & 1) * 16;
    bool mortar = y % 16 < 2 || (x + off) % 32 < 2;
    int n = (int)(Noise(x / 2, y / 2, 3) & 31);
    return mortar ? Rgb(60, 55, 50) : Rgb(140 + n, 132 + n, 120 + n);
  });
}
// A wooden lattice whose holes are black: the keyed material.
std::vector<uint8_t> Lattice() {
  return Picture(kTex, kTex, [](int x, int y) {
    // Bars 4 pixels wide repeat every 16, leaving 12 by 12 holes. The holes must stay exactly 0,
    // without noise, to count as black for the key.
    bool bar = x % 16 < 4 || y % 16 < 4;
    int n = (int)(Noise(x, y, 4) & 15);
    return bar ? Rgb(150 + n, 100 + n, 50) : 0u;
  });
}
// A round tree top over a trunk on black (keyed away).
std::vector<uint8_t> Tree() {
  return Picture(kTex, kTex, [](int x, int y) {
    float dx = (x - 31.5f) / 26, dy = (y - 26.0f) / 24;
    if (dx * dx + dy * dy < 1) {
      int n = (int)(Noise(x, y, 5) & 47);
      return Rgb(30 + n / 2, 110 + n, 40);
    }
    if (x >= 28 && x < 36 && y >= 40) return Rgb(110, 70, 40);
    return 0u;
  });
}
std::vector<uint8_t> Glow() {
  return Picture(32, 32, [](int x, int y) {
    float dx = (x - 15.5f) / 16, dy = (y - 15.5f) / 16;
    float r = std::sqrt(dx * dx + dy * dy);
    // Brightness falls linearly from the centre to 0 at radius 16. The constants added below
    // remain outside the circle, so the corners are a dim colour and not black.
    float a = r >= 1 ? 0 : 1 - r;
    return Rgb((int)(120 * a + 40), (int)(200 * a + 20), (int)(255 * a + 30));
  });
}
// The field's party shadow: white in the middle, fading out (white darkens what lies beneath).
std::vector<uint8_t> Shadow() {
  return Picture(32, 32, [](int x, int y) {
    float dx = (x - 15.5f) / 14, dy = (y - 15.5f) / 14;
    float r = std::sqrt(dx * dx + dy * dy);
    // Falls off with the square of the radius: halfway out, r = 0.5 gives 160 * 0.75 = 120.
    int v = r >= 1 ? 0 : (int)(160 * (1 - r * r));
    return Rgb(v, v, v);
  });
}
// Ripples: wave02 is the plain wave texture, wave01 the heights of the bump map.
std::vector<uint8_t> Wave(bool heights) {
  return Picture(kTex, kTex, [heights](int x, int y) {
    // One full turn spans the texture's width. Both x and y enter the sines only in whole
    // multiples of t, so opposite edges meet without a seam when the texture repeats. The sum s
    // stays within -1 to 1, which keeps v between 78 and 178.
    const float t = 6.2831853f / kTex;
    float s = std::sin(x * t * 2 + std::sin(y * t) * 1.5f) * 0.5f + std::sin((x + y) * t * 3) * 0.5f;
    int v = (int)(128 + 100 * s * 0.5f);
    return heights ? Rgb(v, v, v) : Rgb(150 + v / 3, 180 + v / 4, 220 + v / 8);
  });
}

// A billboard two units tall, standing on its base: keyed tree.
ModelWriter TreeModel() {
  ModelWriter w;
  w.Texture("tree.bmp");
  w.Vertex(-0.8f, 0, 0, 0, 1).Vertex(-0.8f, 2, 0, 0, 0).Vertex(0.8f, 0, 0, 1, 1).Vertex(0.8f, 2, 0, 1, 0);
  // The two triangles share the edge from vertex 1 to vertex 2. The group below counts both, so
  // its first argument must change along with the triangles.
  w.Triangle(0, 1, 2).Triangle(2, 1, 3);
  w.Group(2, 0);
  return w;
}

// An octahedron floating above its cell: the additive crystal.
ModelWriter CrystalModel() {
  ModelWriter w;
  w.Texture("glow.bmp");
  const float r = 0.35f, lo = 0.4f, mid = 0.9f, hi = 1.5f;
  w.Vertex(0, hi, 0, 0.5f, 0).Vertex(0, lo, 0, 0.5f, 1);
  w.Vertex(r, mid, 0, 1, 0.5f).Vertex(0, mid, r, 0.5f, 0.5f).Vertex(-r, mid, 0, 0, 0.5f).Vertex(0, mid, -r, 0.5f, 0.5f);
  for (uint16_t i = 0; i < 4; ++i) {
    // Vertices 2 to 5 form the ring, and the modulo closes it: i = 3 joins 5 back to 2. The lower
    // triangle takes a and b in reverse so that its winding faces outward like the upper one. Four
    // passes make the 8 triangles given to the group.
    uint16_t a = (uint16_t)(2 + i), b = (uint16_t)(2 + (i + 1) % 4);
    w.Triangle(0, a, b).Triangle(1, b, a);
  }
  w.Group(8, 0);
  return w;
}

// These numbers follow the order of the Material calls in Common, counted from 1; reordering one
// means reordering the other.
enum { kGrass = 1, kSand = 2, kStone = 3, kLattice = 4 };

// Colours the cell at its four corners k: faces 0 and 1 take the top colour, faces 2 to 5 the wall
// colour.
void Shade(MapCellSpec& c, uint32_t top, uint32_t wall) {
  for (int k = 0; k < 4; ++k) {
    c.faceColour[k][0] = c.faceColour[k][1] = top;
    for (int s = 2; s < 6; ++s) c.faceColour[k][s] = wall;
  }
}

// A ground cell: top at h, walls toward east and south in stone (drawn only where heights
// differ), with the lattice on raised edges marked `fence`.
void Ground(MapWriter& m, int c, int r, float h, int material, bool fence = false) {
  // Overwrites height, materials and shading of the cell but leaves its water flag and model slot
  // alone, so callers set those afterwards.
  MapCellSpec& cell = m.Cell(c, r);
  cell.Top(material, h, kTex, kTex);
  cell.eastMaterial = fence ? kLattice : kStone;
  cell.southMaterial = fence ? kLattice : kStone;
  const int32_t wall[4][2] = {{0, kTex}, {0, 0}, {kTex, kTex}, {kTex, 0}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 2; ++i) cell.eastUV[k][i] = cell.southUV[k][i] = wall[k][i];
  // Neighbouring cells split their top along opposite diagonals, in a checkerboard.
  cell.topSplit = (c + r) & 1;
  // Varies the grey of the top slightly per cell, from 0x98 to 0xA7, so that flat ground does not
  // look uniform.
  uint32_t n = Noise(c, r, 9) & 15;
  uint32_t v = 0x98 + n;
  Shade(cell, 0xFF000000u | v << 16 | v << 8 | v, 0xFF909090u);
}

// Shared layout: grass with a raised stone plateau, a sand bank round a sunken pool, a tree and
// a crystal. Cells of the small map at (x0, z0) of a larger one.
void Feature(MapWriter& m, int x0, int z0) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const int gc = x0 + c, gr = z0 + r;
      // Cells beyond the map's far edges are skipped, so a feature may overhang there; x0 and z0
      // must not be negative.
      if (gc >= m.Width() || gr >= m.Height()) continue;
      // The first matching branch wins. The plateau is the 3 by 3 corner at height 1, with the
      // lattice only on cell (5, 2).
      if (c >= 5 && r <= 2) {
        Ground(m, gc, gr, 1.0f, kStone, c == 5 && r == 2);
      } else if (c >= 1 && c <= 3 && r >= 4 && r <= 6) {
        // The pool floor at -0.6 lies 0.4 below the water height of -0.2 set in Common.
        Ground(m, gc, gr, -0.6f, kSand);
        m.Cell(gc, gr).waterFlag = 1;
      } else if ((c == 0 || c == 4) && r >= 3 && r <= 7) {
        Ground(m, gc, gr, 0.0f, kSand);
        m.Cell(gc, gr).waterFlag = 1;  // dry: nothing under the water's height
      } else {
        Ground(m, gc, gr, 0.0f, kGrass);
      }
    }
  // The pool's banks slope down into it.
  auto at = [&](int c, int r) -> MapCellSpec* {
    const int gc = x0 + c, gr = z0 + r;
    return gc < m.Width() && gr < m.Height() ? &m.Cell(gc, gr) : nullptr;
  };
  // Slot 1 is the tree and slot 2 the crystal, in the order of the Model calls in Common.
  for (auto [c, r] : {std::pair{6, 5}, std::pair{2, 3}})
    if (MapCellSpec* t = at(c, r)) t->modelSlot = 1;  // trees, one mirrored in the pool
  if (MapCellSpec* t = at(2, 1)) {
    t->modelSlot = 2;  // crystal
    t->modelAngle[1] = 30;
  }
  if (MapCellSpec* t = at(6, 1)) {
    t->modelSlot = 2;  // a crystal on the plateau
    t->modelScale = 0.8f;
  }
}

// Every demonstration map calls this first, so material numbers and model slots mean the same in
// each of them.
void Common(MapWriter& m) {
  m.Material("grass.bmp").Material("sand.bmp").Material("stone.bmp").Material("lattice.bmp", 1);
  m.Model("tree.m", 1, 1, 0).Model("crystal.m", 2);
  m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.4f;
  m.waterHeight = -0.2f;
  m.waterColour[0] = 0.55f, m.waterColour[1] = 0.75f, m.waterColour[2] = 1.0f, m.waterColour[3] = 0.9f;
  m.mirror = 1;
}

}  // namespace

MapWriter DemoSmallMap() {
  MapWriter m(8, 8);
  Common(m);
  Feature(m, 0, 0);
  return m;
}

MapWriter DemoLargeMap() {
  MapWriter m(48, 48);
  Common(m);
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 48; ++c) {
      // The cast cuts toward zero before halving, which turns smooth hills into terraces of half a
      // unit: 1.7 becomes 1 and then 0.5, while -0.9 becomes 0.
      float h = (float)((int)(2 * std::sin(c * 0.3f) * std::cos(r * 0.25f))) * 0.5f;
      Ground(m, c, r, h, kGrass);
    }
  // Places a feature on every second 8 by 8 block, like the dark squares of a chessboard: 18 of
  // the 36. It must follow the hills, since it replaces their cells.
  for (int z = 0; z < 48; z += 8)
    for (int x = 0; x < 48; x += 8)
      if (((x + z) / 8) % 2 == 0) Feature(m, x, z);
  return m;
}

MapWriter DemoMeadowMap() {
  MapWriter m(16, 12);
  Common(m);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 16; ++c) Ground(m, c, r, 0.0f, kGrass);
  Feature(m, 0, 0);
  // The second feature covers columns 8 to 15 and rows 4 to 11, so it just fits the 16 by 12 map.
  Feature(m, 8, 4);
  return m;
}

// Stops at the first file that fails and returns false, leaving the files already written in
// place. The names must match those used in Common and in the model builders.
bool PutWorldDemo() {
  bool ok = PutGameFile("map/" + std::string(kDemoSmallMap) + ".map", DemoSmallMap().Build()) &&
            PutGameFile("map/" + std::string(kDemoLargeMap) + ".map", DemoLargeMap().Build());
  ok = ok && PutGameFile("texture/grass.bmp", Grass()) && PutGameFile("texture/sand.bmp", Sand()) &&
       PutGameFile("texture/stone.bmp", Stone()) && PutGameFile("texture/lattice.bmp", Lattice()) &&
       PutGameFile("texture/shadow.bmp", Shadow()) && PutGameFile("texture/wave01.bmp", Wave(true)) &&
       PutGameFile("texture/wave02.bmp", Wave(false));
  ok = ok && PutGameFile("model/tree.m", TreeModel().Build()) && PutGameFile("model/crystal.m", CrystalModel().Build()) &&
       PutGameFile("model/tree.bmp", Tree()) && PutGameFile("model/glow.bmp", Glow());
  return ok;
}

void ApplyFieldStates() {
  const DWORD states[][2] = {
      {D3DRENDERSTATE_LIGHTING, 1},          {D3DRENDERSTATE_COLORKEYENABLE, 1},
      {D3DRENDERSTATE_SPECULARENABLE, 1},    {D3DRENDERSTATE_ZENABLE, 1},
      {D3DRENDERSTATE_ZWRITEENABLE, 1},      {D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1},
      {D3DRENDERSTATE_DITHERENABLE, 1},      {D3DRENDERSTATE_ALPHABLENDENABLE, 1},
      {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1},
  };
  for (const auto& s : states) D3D_SetRenderState(s[0], s[1]);
  // The angle is pi / 16, or 11.25 degrees: a narrow view that flattens perspective, so the camera
  // has to stand well back.
  D3D_SetProjection(0.1f, 9999.0f, 3.14159265f / 16);
  D3D_SetAmbient(0xFFCCCCCCu);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
}

// Places the eye on a sphere around the target, with angles in radians: yaw 0 and pitch 0 put it
// distance units along +x. Keep pitch short of a quarter turn, where the view would run parallel
// to the up vector.
void SetFieldCamera(const Vec3& at, float yaw, float pitch, float distance) {
  Vec3 eye = at + Vec3(std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)) * distance;
  Vec3 a = at, up(0, 1, 0);
  D3D_SetCamera(&eye, &a, &up);
}

}  // namespace testkit
