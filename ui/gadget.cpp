// Gadget layers and the gadget list.
#include "ui/gadget.h"

#include <new>
#include <vector>

namespace {
constexpr UINT kDestroyMessage = 0x0002;  // WM_DESTROY
}

void IGadget::SetActive(BOOL on) {
  if (on)
    state |= GADGET_ACTIVE;
  else
    state &= ~(DWORD)GADGET_ACTIVE;
}

// Clearing the mask takes the gadget out of the update, message and draw passes at once, while the
// object survives until Update or DispatchMessage finds the dead bit. A gadget can therefore kill
// itself from inside its own callback.
void IGadget::Kill() {
  mask = 0;
  state |= GADGET_DEAD;
}

LRESULT IGadget::OnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

BOOL IShowGadget::Reset() {
  visible = 1;
  return IGadget::Reset();
}

BOOL IGadget2D::Reset() {
  x = y = 0;
  return IShowGadget::Reset();
}

BOOL IGadget2D::SetPos(LONG nx, LONG ny) {
  x = nx;
  y = ny;
  return TRUE;
}

BOOL IGadget2D::GetPos(LONG* outX, LONG* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  return TRUE;
}

LONG IGadget2D::GetX() {
  LONG v = 0;
  return GetPos(&v, nullptr) ? v : 0;
}

LONG IGadget2D::GetY() {
  LONG v = 0;
  return GetPos(nullptr, &v) ? v : 0;
}

BOOL IGadget3D::Reset() {
  Vec3_SetAll(&position, 0.0f);
  return IShowGadget::Reset();
}

BOOL IGadget3D::SetPos(const Vec3* p) {
  if (p) position = *p;
  return TRUE;
}

BOOL IGadget3D::GetPos(Vec3* out) {
  if (!out) return FALSE;
  *out = position;
  return TRUE;
}

float IGadget3D::GetX() {
  Vec3 v;
  return GetPos(&v) ? v.x : 0.0f;
}

float IGadget3D::GetY() {
  Vec3 v;
  return GetPos(&v) ? v.y : 0.0f;
}

float IGadget3D::GetZ() {
  Vec3 v;
  return GetPos(&v) ? v.z : 0.0f;
}

// Goes through the virtual GetPos and SetPos, so an override sees the whole vector, and the other
// two coordinates are written back as they were read.
BOOL IGadget3D::SetX(float value) {
  Vec3 v;
  if (!GetPos(&v)) return FALSE;
  v.x = value;
  return SetPos(&v);
}

BOOL IGadget3D::SetY(float value) {
  Vec3 v;
  if (!GetPos(&v)) return FALSE;
  v.y = value;
  return SetPos(&v);
}

BOOL IGadget3D::SetZ(float value) {
  Vec3 v;
  if (!GetPos(&v)) return FALSE;
  v.z = value;
  return SetPos(&v);
}

// Destroys nothing while the array is busy. The array object itself stays; Reset deletes it.
BOOL IGadgetList::Free() {
  if (!gadgets) return TRUE;
  if (gadgets->IsBusy()) return FALSE;
  for (int i = 0; i < gadgets->GetCount(); ++i) {
    PtrElem* slot = gadgets->GetPtr(i);
    IGadget* g = static_cast<IGadget*>(*slot);
    *slot = nullptr;
    // The entry is already null here, so a search of the list during destruction does not find
    // this gadget.
    if (g) g->Destroy();
  }
  gadgets->Free();
  return IObject::Free();
}

BOOL IGadgetList::Reset() {
  if (gadgets && gadgets->IsBusy()) return FALSE;
  delete gadgets;
  gadgets = nullptr;
  return IObject::Reset();
}

IGadget* IGadgetList::Top() {
  if (!gadgets || gadgets->GetCount() == 0) return nullptr;
  return static_cast<IGadget*>(gadgets->GetAt(gadgets->GetCount() - 1));
}

int IGadgetList::Add(IGadget* gadget, int position) {
  if (!gadget) return -1;
  IGadget* oldTop = nullptr;
  int idx = -1;
  if (gadgets) {
    oldTop = Top();
    idx = gadgets->Find(gadget);
    // In a list of three, adding the bottom gadget again with -1 turns the position into 2, and
    // the move below carries it from index 0 to the top.
    if (position < 0 && idx >= 0) position = gadgets->GetCount() - 1;
  } else {
    gadgets = new (std::nothrow) PtrArray;
    if (!gadgets) return -1;
  }
  if (idx < 0) {
    idx = gadgets->Add(gadget);
    if (idx < 0) return 0;
  }
  if (position >= 0) {
    int moved = gadgets->Move(position, idx);
    if (moved >= 0) idx = moved;
  }
  IGadget* newTop = Top();
  // Compares the top before and after the change, so SetActive is not called when the same gadget
  // stays on top.
  if (newTop && newTop != oldTop) {
    if (oldTop) oldTop->SetActive(FALSE);
    newTop->SetActive(TRUE);
  }
  return idx;
}

BOOL IGadgetList::RemoveAt(int index) {
  if (!gadgets) return FALSE;
  if (index == -1) index = gadgets->GetCount() - 1;
  return gadgets->RemoveAt(index);
}

BOOL IGadgetList::Remove(IGadget* gadget) {
  if (!gadgets) return FALSE;
  int i = gadgets->Find(gadget);
  if (i < 0) return FALSE;
  return RemoveAt(i);
}

BOOL IGadgetList::Delete(IGadget* gadget) {
  if (!gadget) return FALSE;
  // Unlisted first, so that the list no longer holds the pointer while the gadget is destroyed.
  Remove(gadget);
  gadget->Destroy();
  return TRUE;
}

BOOL IGadgetList::Swap(int i, int j) {
  if (!gadgets || !gadgets->Swap(i, j)) return FALSE;
  int last = gadgets->GetCount() - 1;
  // Only these two entries changed place, so the active states of the others still hold.
  GetAt(i)->SetActive(i == last);
  GetAt(j)->SetActive(j == last);
  return TRUE;
}

int IGadgetList::Move(int to, int from) {
  if (!gadgets) return -1;
  int t = gadgets->Move(to, from);
  if (t < 0) return -1;
  int last = gadgets->GetCount() - 1;
  GetAt(t)->SetActive(t == last);
  GetAt(from)->SetActive(from == last);
  return t;
}

void IGadgetList::Update(DWORD dt) {
  if (!gadgets || gadgets->GetCount() == 0) return;
  // Runs backwards, because removing entry i shifts just the entries above it, which were already
  // checked.
  for (int i = gadgets->GetCount() - 1; i >= 0; --i) {
    IGadget* g = GetAt(i);
    if (g && (g->state & GADGET_DEAD)) Delete(g);
  }
  // The pass covers the gadgets listed when it began; one added meanwhile waits for the next
  // frame, and one deleted meanwhile by another gadget is skipped rather than touched.
  std::vector<IGadget*> pass;
  pass.reserve((size_t)gadgets->GetCount());
  for (int i = 0; i < gadgets->GetCount(); ++i) pass.push_back(GetAt(i));
  for (IGadget* g : pass) {
    if (!g || gadgets->Find(g) < 0) continue;
    // The mask is read at the gadget's own turn, so one killed earlier in this pass is skipped and
    // left for a later deletion.
    if (g->mask & GADGET_UPDATE) g->Update(dt);
  }
}

LRESULT IGadgetList::DispatchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  IGadget* top = Top();
  if (!top || !(top->mask & GADGET_MESSAGES)) return 1;
  LRESULT r = top->OnMessage(window, message, wParam, lParam);
  // The gadget is read again after its callback, so one that wants to go must call Kill in
  // OnMessage rather than delete itself.
  if (top->state & GADGET_DEAD) Delete(top);
  return (r == 0 && message != kDestroyMessage) ? 0 : 1;
}

void IGadgetList::Draw3D(DWORD layer) {
  if (!gadgets) return;
  float z = 0.99999f;
  for (int i = 0; i < gadgets->GetCount(); ++i) {
    IGadget* g = GetAt(i);
    if (g && (g->mask & layer)) g->Draw3D(z, layer);
    // The depth falls for every index, whether or not the gadget draws in this layer, so index 3
    // gets about 0.99699 in each layer and higher gadgets come nearer.
    z = z - 0.001f;
  }
}

void IGadgetList::Draw2D(IDDSurface* surface) {
  if (!gadgets) return;
  for (int i = 0; i < gadgets->GetCount(); ++i) {
    IGadget* g = GetAt(i);
    if (g && (g->mask & GADGET_DRAW2D)) g->Draw2D(surface);
  }
}
