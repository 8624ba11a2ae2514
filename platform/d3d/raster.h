// The software rasteriser of the Direct3D device: screen-space triangles and lines with exact
// top-left coverage, perspective-correct texturing, two texture stages, Z16, alpha test and
// blending into 16- and 32-bit pixel memory. Rows are shared among worker threads in fixed bands,
// each drawing its bands' commands in queue order, so every thread count gives the same pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sys/pixels.h"

namespace d3d {

// One vertex after transformation, lighting and clipping: screen position, reciprocal w, colours
// as 0..255 floats, and the texture coordinates each stage reads.
struct RasterVertex {
  float x, y, z, rhw;
  float diffuse[4];   // b, g, r, a
  float specular[3];  // b, g, r
  float uv[2][2];     // per texture stage
};

// A texture as the rasteriser samples it: the surface's memory and its source colour key.
struct RasterTexture {
  PixelView view;
  bool hasKey = false;
  uint32_t keyLow = 0, keyHigh = 0;  // raw texel values in the texture's own format
};

struct RasterStage {
  uint8_t colorOp = 1, colorArg1 = 2, colorArg2 = 1;
  uint8_t alphaOp = 1, alphaArg1 = 2, alphaArg2 = 1;
  uint8_t addressU = 1, addressV = 1;
  uint8_t magFilter = 1, minFilter = 1;
  float bump[4] = {0, 0, 0, 0};  // 00, 01, 10, 11
  const RasterTexture* texture = nullptr;  // null reads as white
};

// Everything a pixel needs, frozen when a draw call is queued.
struct RasterState {
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;  // viewport, exclusive right/bottom
  bool zEnable = false, zWrite = false;
  uint8_t zFunc = 4;
  int zBias = 0;
  bool alphaTest = false;
  uint8_t alphaFunc = 8;
  uint8_t alphaRef = 0;
  bool blend = false;
  uint8_t srcBlend = 2, dstBlend = 1;
  bool colorKey = false;
  bool specular = false;
  bool flat = false;
  bool perspective = true;
  uint32_t textureFactor = 0xFFFFFFFFu;
  RasterStage stage[2];
  int stageCount = 0;  // stages before the first disabled one
};

struct RasterTarget {
  PixelView color;
  PixelView depth;  // Z16 or invalid
};

// Flattens the two stages: counts the active stages and checks the ops the sampler knows.
void RasterState_Finish(RasterState* s);

class Rasterizer {
 public:
  Rasterizer();
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  // Worker threads including the caller; 1 draws at once on the calling thread.
  void SetThreads(int n);
  int Threads() const { return threads_; }

  // Flushes, then draws into these views from now on.
  void SetTarget(const RasterTarget& target);
  const RasterTarget& Target() const { return target_; }

  // State objects stay alive until the next Flush.
  const RasterState* Keep(const RasterState& s);

  void Triangle(const RasterState* s, const RasterVertex& a, const RasterVertex& b,
                const RasterVertex& c);
  void Line(const RasterState* s, const RasterVertex& a, const RasterVertex& b);
  // Clears a rectangle (clipped to the target) of colour and/or depth.
  void Clear(int left, int top, int right, int bottom, bool color, uint32_t argb, bool depth,
             float z);

  // Runs every queued command. With one thread commands run as they come.
  void Flush();
  bool Pending() const;

  struct Impl;

 private:
  struct Cmd;
  void Queue(Cmd&& c);
  void RunCmd(const Cmd& c, int band, int bands);

  RasterTarget target_;
  int threads_ = 1;
  std::vector<std::unique_ptr<RasterState>> states_;
  std::unique_ptr<Impl> impl_;
};

// Compiled spans draw every state combination the game uses, with the general pixel pipeline's
// bytes; off, every pixel takes that pipeline (the reference the spans are checked against).
void SetFastSpans(bool on);
// The family of span loops: the best the processor has (the default), or SSE2 or AVX2 forced, as
// tests compare them. False when the processor lacks the family asked for.
enum class SpanFamily { kBest, kSse2, kAvx2 };
bool SetSpanFamily(SpanFamily family);
// Pixels drawn by the general pipeline since start: scenes that should never need it show 0 growth.
uint64_t GeneralPathPixels();
// Off, triangles go through transform, lighting and clipping but reach no pixel (clears still
// do): for tests of what drawing code does rather than what it shows, which then cost far less.
void SetTriangleFill(bool on);

// Pixel conversions shared with the tests: ARGB8888 in and out of a pixel kind.
uint32_t PackPixel(PixelKind kind, uint32_t argb);
uint32_t UnpackPixel(PixelKind kind, uint32_t raw);
uint32_t ReadRaw(const PixelView& v, int x, int y);
void WriteRaw(const PixelView& v, int x, int y, uint32_t raw);

}  // namespace d3d
