// Test writers for AVI movies: through libavformat's AVI muxer with libavcodec's encoders
// (Cinepak, Microsoft Video 1, Motion JPEG, raw video), and RLE8 with a writer of our own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

struct AviOptions {
  std::string codec = "rawvideo";  // "cinepak", "msvideo1", "mjpeg", "rawvideo" or "rle8"
  int width = 32, height = 24;
  int frames = 4;
  int rate = 15, scale = 1;  // frames per second = rate / scale
  // "rle8" only: frames written as empty chunks (dropped: the picture before them stands), and
  // the stream header's handler ("" writes 0).
  std::vector<int> dropped;
  std::string handler;
  // Not for "rle8": when set, the colour (0xRRGGBB) of pixel (x, y) of frame i instead of the
  // two-colour test pictures.
  std::function<uint32_t(int frame, int x, int y)> picture;
};

// Frame i's picture: its top half one colour and its bottom half another (0xRRGGBB), both
// changing from frame to frame, so a test can tell the frame and the orientation.
uint32_t AviFrameColour(int frame, bool top);
bool WriteAvi(const std::string& hostPath, const AviOptions& opts);

}  // namespace testkit
