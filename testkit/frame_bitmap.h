// Our own frame bitmap (bmp\frame.bmp): the 3 x 3 border tiles of 20 x 24 pixels at the top
// left, and the rows of scroll marks (up at y 88, down at y 126; idle, pressed and disabled at
// x 8, 88 and 168), where the framed windows and list menus read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

constexpr uint32_t kFrameEdge = 0xE0C070;     // border line colour
constexpr uint32_t kFrameShade = 0x604020;    // border inner shade
constexpr uint32_t kMarkColours[3] = {0xFFFFFF, 0xFFD040, 0x606060};  // idle, pressed, disabled

// The picture as 0x00RRGGBB, width x height, top row first; black is transparent.
std::vector<uint32_t> FrameBitmapPixels(int* width, int* height);
// Writes it as a 24-bit BMP to <gameDir>/bmp/frame.bmp; true on success.
bool WriteFrameBitmap(const std::string& gameDir);

}  // namespace testkit
