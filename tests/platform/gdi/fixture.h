// Small pixel targets for the GDI tests: memory with a pitch wider than its rows, and a DC over it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gditest {

struct Surface {
  std::vector<uint32_t> words;  // word-aligned backing
  PixelView view;
  HDC dc = nullptr;

  Surface(int w, int h, PixelKind kind, int extraPitch = 12) {
    int pitch = ((w * PixelKind_Bytes(kind) + extraPitch) + 3) & ~3;
    words.assign((size_t)pitch * h / 4 + 1, 0);
    view = PixelView{(uint8_t*)words.data(), w, h, pitch, kind};
    dc = Gdi_CreatePixelDC(view);
  }
  ~Surface() {
    if (dc) DeleteDC(dc);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  uint32_t Raw(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, view.Row(y) + (size_t)x * PixelKind_Bytes(view.kind), PixelKind_Bytes(view.kind));
    return v;
  }
  void SetRaw(int x, int y, uint32_t v) {
    std::memcpy(view.Row(y) + (size_t)x * PixelKind_Bytes(view.kind), &v, PixelKind_Bytes(view.kind));
  }
  void FillRaw(uint32_t v) {
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) SetRaw(x, y, v);
  }
};

}  // namespace gditest
