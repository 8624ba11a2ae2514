// The hit counter display's stand-in: accepts every call and shows nothing.
#include "battle/screen/standins.h"

IHitGadget::IHitGadget() { mask = 0x1001; }
void IHitGadget::Update(DWORD) {}
void IHitGadget::Draw2D(IDDSurface*) {}
BOOL IHitGadget::AddNumber(int, BOOL) { return TRUE; }
