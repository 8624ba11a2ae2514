// Stand-in of the battle's hit counter display until the screen's own lands: it keeps nothing
// and draws nothing, so the battle's passes can call it.
#pragma once

#include "ui/gadget.h"

class IHitGadget : public IShowGadget {
 public:
  IHitGadget();
  ~IHitGadget() override { Close(); }

  void Update(DWORD dt) override;
  void Draw2D(IDDSurface* surface) override;
  // Shows a hit count with the chain-member flag; 1.
  BOOL AddNumber(int value, BOOL keep);
};
