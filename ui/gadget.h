// Gadgets: screen objects that a gadget list owns, updates, draws in its 3D layers and 2D pass,
// and offers window messages to (only the top gadget of a list is active and hears them).
#pragma once

#include "core/object.h"
#include "media/d3dmath.h"
#include "platform/sys/types.h"

struct IDDSurface;

// Passes a gadget takes part in.
enum : DWORD {
  GADGET_UPDATE = 0x1,
  GADGET_MESSAGES = 0x2,
  GADGET_LAYER0 = 0x100,
  GADGET_LAYER1 = 0x200,
  GADGET_LAYER2 = 0x400,
  GADGET_LAYER3 = 0x800,
  GADGET_DRAW2D = 0x1000,
};

// Gadget state bits.
enum : DWORD {
  GADGET_DEAD = 0x1,    // deleted by its list at the next update
  GADGET_ACTIVE = 0x2,  // the top gadget of its list
};

class IGadget : public IObject {
 public:
  IGadget() = default;
  ~IGadget() override { Close(); }

  virtual BOOL IsActive() { return (state & GADGET_ACTIVE) != 0; }
  virtual void SetActive(BOOL on);
  virtual void Kill();
  virtual void Update(DWORD dt) { (void)dt; }
  // 0 when the message was consumed.
  virtual LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual void Draw3D(float z, DWORD layer) { (void)z, (void)layer; }
  virtual void Draw2D(IDDSurface* surface) { (void)surface; }

  void SetMask(DWORD value) { mask = value; }
  BOOL IsDead() const { return (state & GADGET_DEAD) != 0; }

  DWORD mask = 0;
  DWORD state = 0;
  DWORD user = 0;  // free for the concrete gadget
};

class IShowGadget : public IGadget {
 public:
  IShowGadget() = default;
  ~IShowGadget() override { Close(); }

  BOOL Reset() override;
  virtual void SetVisible(LONG value) { visible = value; }
  virtual LONG IsVisible() { return visible; }

  LONG visible = 1;
};

class IGadget2D : public IShowGadget {
 public:
  IGadget2D() = default;
  ~IGadget2D() override { Close(); }

  BOOL Reset() override;
  virtual BOOL SetPos(LONG nx, LONG ny);
  virtual BOOL GetPos(LONG* outX, LONG* outY);  // either output may be null

  LONG GetX();
  LONG GetY();

  LONG x = 0, y = 0;
};

class IGadget3D : public IShowGadget {
 public:
  IGadget3D() { Vec3_SetAll(&position, 0.0f); }
  ~IGadget3D() override { Close(); }

  BOOL Reset() override;
  virtual BOOL SetPos(const Vec3* p);
  virtual BOOL GetPos(Vec3* out);  // 0 for a null output

  float GetX();
  float GetY();
  float GetZ();
  BOOL SetX(float v);
  BOOL SetY(float v);
  BOOL SetZ(float v);

  Vec3 position;
};

// An ordered list that owns its gadgets: index 0 is the bottom, the last the top and active.
class IGadgetList : public IObject {
 public:
  IGadgetList() = default;
  ~IGadgetList() override { Close(); }

  BOOL Free() override;   // destroys every gadget; 0 when the array is busy
  BOOL Reset() override;  // drops the array itself; 0 when busy

  // Index of the gadget; -1 for a null gadget or no array; 0 when appending fails. A position
  // below 0 puts a new gadget on top and brings a listed one to the top.
  int Add(IGadget* gadget, int position);
  IGadget* Top();
  BOOL RemoveAt(int index);  // -1 means the last; removes without destroying
  BOOL Remove(IGadget* gadget);
  BOOL Delete(IGadget* gadget);  // removes, then destroys (also when it was not listed)
  BOOL Swap(int i, int j);
  int Move(int to, int from);
  void Update(DWORD dt);
  // 0 when consumed (never for WM_DESTROY, so the main window still ends), else 1.
  LRESULT DispatchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Draw3D(DWORD layer);
  void Draw2D(IDDSurface* surface);

  int GetCount() const { return gadgets ? gadgets->GetCount() : 0; }
  PtrArray* GetArray() const { return gadgets; }
  IGadget* GetAt(int i) const { return gadgets ? static_cast<IGadget*>(gadgets->GetAt(i)) : nullptr; }

  PtrArray* gadgets = nullptr;  // null until the first Add
};
