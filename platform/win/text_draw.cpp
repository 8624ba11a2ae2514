// Text of our drawn parts. Until GDI text is in place the text is measured as half-width
// cells of a 12-pixel font and drawn as nothing.
#include "platform/win/internal.h"

namespace win {

int TextHeight() { return 12; }
int TextWidth(const char*, int len) { return len * 6; }
void DrawText(const Canvas&, int, int, const char*, int, uint32_t) {}
HDC CreateCanvasDC(const Canvas&, Window*) { return nullptr; }
void DestroyCanvasDC(HDC) {}

}  // namespace win
