// Stand-ins of the stage backdrops: they keep their flags and scroll and draw nothing.
#include "battle/screen/standins.h"

void IBackdrop::Update(DWORD) {}
void IBackdrop::Draw(int) {}
BOOL IStarBackdrop::Create(const Vec3*, const Vec3*) { return TRUE; }
BOOL ISkyBackdrop::Create(const Vec3*, BOOL) { return TRUE; }
void ISkyBackdrop::SetScroll(int x, int y) {
  scrollX = x;
  scrollY = y;
}

