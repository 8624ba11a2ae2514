// Reading back the PNG frames that a scripted run dumped, for the application's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct PngImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// False when the file is missing or not a PNG.
bool ReadPng(const std::string& path, PngImage* out);
// How a dump differs from its golden picture beyond the tolerance of golden tests (at most one
// level per channel on at most 0.1 % of the pixels); "" when it does not.
std::string GoldenMismatch(const PngImage& want, const PngImage& got);

}  // namespace testkit
