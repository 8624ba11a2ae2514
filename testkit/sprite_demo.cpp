// The demonstration sprites.
#include "testkit/sprite_demo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/files.h"
#include "media/sprite.h"
#include "media/surface.h"

namespace testkit {

// Draws each pattern by distance from its centre: shade falls from 1 in the middle to 0.3 at the
// rim, and a highlight is added on top.
SpritePicture DemoBall() {
  SpritePicture p;
  p.width = 128;
  p.height = 32;
  p.pixels.assign(128 * 32, 0);
  for (int f = 0; f < 4; ++f) {
    double a = f * 3.14159265 / 2;
    // The highlight sits at (24,16), (16,8), (8,16) and (16,24) in turn; y is subtracted because
    // rows run downwards.
    double sx = 16 + 8 * std::cos(a), sy = 16 - 8 * std::sin(a);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // The half pixel measures from pixel centres, which keeps the ball symmetric in its 32 x
        // 32 cell.
        double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
        double r = std::sqrt(dx * dx + dy * dy);
        // Pixels outside the radius keep the 0 they were filled with.
        if (r > 14) continue;
        double shade = 1.0 - r / 20;
        double spot = std::exp(-((x - sx) * (x - sx) + (y - sy) * (y - sy)) / 10.0);
        // Near the highlight the sums pass 255, and without the limit they would spill into the
        // neighbouring colour's bits.
        int red = (int)std::min(255.0, 60 + 180 * shade + 120 * spot);
        int green = (int)std::min(255.0, 30 + 120 * shade + 160 * spot);
        int blue = (int)std::min(255.0, 200 * shade + 200 * spot);
        p.pixels[(size_t)y * 128 + (size_t)(f * 32 + x)] = (uint32_t)(red << 16 | green << 8 | blue);
      }
  }
  return p;
}

bool WriteDemoSprites(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  SpritePicture ball = DemoBall();
  {
    SpriteWriter w;
    w.Picture("ball4.bmp", ball);
    // The picture must be on disk before the surface can load it. WriteAll also writes a sprite
    // file, here an empty by-product.
    if (!w.WriteAll(dir, "unused.spk")) return false;
    IDDSurface* s = nullptr;
    if (DD_LoadBitmap(ResolvePath(PATH_SPRITE, "ball4.bmp"), 0, &s) != S_OK) return false;
    bool made = s->CreateAntiMap() == S_OK;
    std::vector<uint8_t> map;
    // The map is copied out before the surface is released.
    if (made) map.assign(s->antiMap, s->antiMap + s->antiMapSize);
    s->Release();
    if (!made) return false;
    SpriteWriter m;
    m.Extra("ball4.ant", map);
    if (!m.WriteAll(dir, "unused.spk")) return false;
  }
  for (int kind = 0; kind <= 4; ++kind) {
    SpriteWriter w;
    std::string pic = "ball" + std::to_string(kind) + ".bmp";
    w.Image(pic, (uint32_t)kind);
    // Patterns are numbered from 1, matching p1-4 in the scripts; -16, -16 centres the ball on the
    // sprite's position.
    for (int f = 0; f < 4; ++f) w.Frame({0, (uint16_t)(f + 1), (int16_t)(f * 32), 0, 32, 32, -16, -16});
    w.Anim("SPIN", "s120p1-4").Anim("WALK", "s100p1-4m40,0").Anim("BLINK", "s60p1,3,1,3,2-4");
    // ball4.bmp was already written above.
    if (kind != 4) w.Picture(pic, ball);
    if (!w.WriteAll(dir, "ball" + std::to_string(kind) + ".spk")) return false;
  }
  return true;
}

}  // namespace testkit
