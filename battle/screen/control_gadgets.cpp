// The callback gadget and the framed-window gadgets: control base, painted frame, text label and
// list menu.
#include <cstring>
#include <new>

#include "battle/screen/basic_gadgets.h"
#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "media/surface.h"
#include "platform/win/win.h"
#include "ui/frame.h"
#include "ui/menu.h"

// Gadgets that forward to plain function pointers, and gadgets that wrap a frame or menu taken
// from g_ScreenGroup. A framed gadget gets its window in Create, sorts the group, and from then on
// reads and writes position, size and colour through the frame pointer, so those calls fail or
// give 0 until Create has succeeded. Painting and menu events run the other way: the window calls
// a static handler with a raw pointer to the gadget or to the label's text buffer. That pointer
// has to be handed over again whenever its target changes.
LOGFONTA g_LabelFont;

namespace {

constexpr LONG kFrameAboveGadget = 12;  // the gadget's y lies this far below the frame's top
constexpr COLORREF kInteriorColour = 0xB0B0B0;
constexpr LONG kLabelTextHeight = 20;
constexpr LONG kLabelTextX = 20, kLabelTextY = 26;
constexpr DWORD kUnlimited = 0xFFFFFFFFu;

// Every frame: taking the shown state afresh drops the cached interior, so the darkened screen
// under the frame is captured again.
void RefreshInterior(IFrame* frame) { frame->SetShown(frame->IsShown()); }

// The context is the gadget itself. The painter's own result is passed back; without a painter the
// answer is 1, and without a frame it is 0.
int FramePaintRelay(IFrame* frame, IDDSurface* target, DWORD ms, void* context) {
  RefreshInterior(frame);
  auto* g = static_cast<IFrameGadget*>(context);
  if (!g) return 1;
  if (!g->frame) return 0;
  if (!g->paint) return 1;
  return g->paint(target, ms, g->context, g);
}

// The context is the label's text buffer, not the gadget, which is why SetText attaches the
// handler again after each change. With the frame at (100, 50) the text starts at (120, 76).
int LabelPainter(IFrame* frame, IDDSurface* target, DWORD, void* context) {
  RefreshInterior(frame);
  const char* text = static_cast<const char*>(context);
  if (!target || !text || !*text) return 1;
  target->SetFont(&g_LabelFont, kLabelTextHeight);
  target->SetTextColor(0xFFFFFF);
  target->SetBkMode(TRANSPARENT);
  // The text goes in as the argument of "%s", so percent signs within it are not read as format
  // directives.
  IDDSurface::DrawText(target, frame->x + kLabelTextX, frame->y + kLabelTextY, "%s", text);
  target->ReleaseFont();
  return 1;
}

}  // namespace

// ---- callback gadget ----

BOOL ICallbackGadget::Free() {
  update = nullptr;
  message = nullptr;
  draw3D = nullptr;
  draw2D = nullptr;
  mask = 0;
  return IGadget::Free();
}

void ICallbackGadget::Update(DWORD ms) {
  if (update) update(this, ms);
}

LRESULT ICallbackGadget::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a handler the answer is 1, the value IMenuGadget::OnMessage also gives for a message
  // it does not take.
  return message ? message(this, window, msg, wParam, lParam) : 1;
}

void ICallbackGadget::Draw3D(float z, DWORD layer) {
  if (draw3D) draw3D(this, z, layer);
}

void ICallbackGadget::Draw2D(IDDSurface* target) {
  if (draw2D) draw2D(this, target);
}

// ---- control gadget ----

BOOL IControlGadget::Free() {
  // Gives the frame back to the group. A derived class whose frame belongs to something else must
  // null the pointer before calling this, as IMenuGadget::Free does.
  ScreenGroup_DeleteFrame(&frame);
  return IGadget2D::Free();
}

void IControlGadget::SetVisible(LONG value) {
  // Stored even while there is no frame; the Create methods apply it to the new one, so a gadget
  // can be hidden in advance.
  visible = value;
  if (frame) frame->SetShown(value != 0);
}

BOOL IControlGadget::SetPos(LONG nx, LONG ny) {
  if (!frame) return FALSE;
  frame->x = nx;
  // SetPos(50, 100) stores a frame y of 88, and GetPos adds the 12 back to return 100.
  frame->y = ny - kFrameAboveGadget;
  return TRUE;
}

BOOL IControlGadget::GetPos(LONG* outX, LONG* outY) {
  if (!frame) return FALSE;
  if (outX) *outX = frame->x;
  if (outY) *outY = frame->y + kFrameAboveGadget;
  return TRUE;
}

BOOL IControlGadget::GetSize(LONG* width, LONG* height) {
  if (!frame) return FALSE;
  if (width) *width = frame->width;
  if (height) *height = frame->height;
  return TRUE;
}

BOOL IControlGadget::SetSize(LONG width, LONG height) {
  if (!frame) return FALSE;
  frame->width = width;
  frame->height = height;
  return TRUE;
}

LONG IControlGadget::GetWidth() { return frame ? frame->width : 0; }
LONG IControlGadget::GetHeight() { return frame ? frame->height : 0; }
DWORD IControlGadget::GetColour() { return frame ? frame->colour : 0; }

BOOL IControlGadget::SetColour(COLORREF colour) {
  if (!frame) return FALSE;
  frame->SetColor(colour);
  return TRUE;
}

// ---- frame gadget ----

BOOL IFrameGadget::Reset() {
  paint = nullptr;
  context = nullptr;
  return IGadget2D::Reset();
}

// A painter set before Create is attached to the new frame here; one set afterwards is attached by
// SetCallback. On failure the old frame is already gone and the pointer is null.
BOOL IFrameGadget::Create(LONG x, LONG y, LONG width, LONG height) {
  ScreenGroup_DeleteFrame(&frame);  // a second Create would otherwise keep a slot taken
  frame = g_ScreenGroup.NewFrame(x, y - kFrameAboveGadget, width, height);
  if (!frame) return FALSE;
  g_ScreenGroup.Sort();
  frame->SetColor(kInteriorColour);
  frame->SetShown(visible != 0);
  frame->SetHandler(paint ? FramePaintRelay : nullptr, paint ? this : nullptr);
  return TRUE;
}

void IFrameGadget::SetCallback(FrameGadgetPaint callback, void* ctx) {
  paint = callback;
  context = ctx;
  // Handler and context change together, so a null painter also takes this gadget's pointer out of
  // the frame.
  if (frame) frame->SetHandler(paint ? FramePaintRelay : nullptr, paint ? this : nullptr);
}

// ---- label gadget ----

ILabelGadget::ILabelGadget() {
  mask = GADGET_UPDATE;
  user = kLabelGadgetKind;
}

BOOL ILabelGadget::Free() {
  delete[] text;
  text = nullptr;
  textCapacity = 0;
  return IControlGadget::Free();
}

BOOL ILabelGadget::Reset() {
  autoSize = 0;
  return IGadget2D::Reset();
}

BOOL ILabelGadget::Create(LONG x, LONG y, LONG width, const char* t) {
  // Filled by the first label: a zero weight means the font has not been copied yet, so g_TextFont
  // must be ready by then. The bold weight doubles as the mark that the copy is done.
  if (g_LabelFont.lfWeight == 0) {
    g_LabelFont = g_TextFont;
    g_LabelFont.lfWeight = FW_BOLD;
  }
  ScreenGroup_DeleteFrame(&frame);
  frame = g_ScreenGroup.NewFrame(x, y - kFrameAboveGadget, width, 1);
  if (!frame) return FALSE;
  g_ScreenGroup.Sort();
  frame->SetColor(kInteriorColour);
  frame->SetShown(visible != 0);
  // Comes last because SetText needs the frame to attach the painter and to apply the automatic
  // size.
  return SetText(t);
}

BOOL ILabelGadget::CreateAutoSize(LONG x, LONG y, const char* t) {
  autoSize = 1;
  // The width of 1 is a placeholder that SetText replaces for non-empty text: 8 characters give a
  // frame width of 4.
  return Create(x, y, 1, t);
}

BOOL ILabelGadget::CreateFixed(LONG x, LONG y, LONG width, const char* t) {
  autoSize = 0;
  return Create(x, y, width, t);
}

// Null counts as empty text. The buffer grows with 8 spare bytes: a first text of 5 characters
// allocates 14, so later texts of up to 13 characters reuse it.
BOOL ILabelGadget::SetText(const char* t) {
  if (!t) t = "";
  const size_t len = strlen(t);
  if (!text || len + 1 > textCapacity) {
    const size_t want = len + 1 + 8;
    char* grown = new (std::nothrow) char[want];
    // The old buffer is deleted after the new one exists, so a failed allocation leaves the
    // previous text in place.
    if (!grown) return FALSE;
    delete[] text;
    text = grown;
    textCapacity = (DWORD)want;
  }
  memcpy(text, t, len + 1);
  if (frame) {
    // The frame keeps the raw buffer pointer, and growing the buffer moves it.
    frame->SetHandler(LabelPainter, text);
    if (autoSize && len > 0) {
      frame->width = (LONG)(len / 2);
      frame->height = 1;
    }
  }
  return TRUE;
}

// A life of 100 with 40 ms frames goes to 60, then 20, and the third frame kills the label.
// Reaching exactly 0 does not end it yet; the next frame with time in it does.
void ILabelGadget::Update(DWORD ms) {
  if (life == kUnlimited) return;
  if (life >= ms) {
    life -= ms;
  } else {
    Kill();
    // Keeps a further Update from calling Kill again.
    life = kUnlimited;
  }
}

// ---- menu gadget ----

IMenuGadget::IMenuGadget() { mask = GADGET_MESSAGES; }

BOOL IMenuGadget::Free() {
  ScreenGroup_DeleteMenu(&menu);
  // Nulled before the base Free, which would otherwise pass a part of the deleted menu to
  // ScreenGroup_DeleteFrame.
  frame = nullptr;  // it was the menu's own frame
  return IControlGadget::Free();
}

BOOL IMenuGadget::Reset() {
  enabled = 1;
  callback = nullptr;
  context = nullptr;
  return IGadget2D::Reset();
}

BOOL IMenuGadget::Create(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG count,
                         const MenuItem* items, MenuGadgetResult cb, void* ctx) {
  // The new menu is made while the old one still exists, so a failure leaves the gadget's present
  // menu untouched.
  IMenu* m = g_ScreenGroup.NewMenu(parent, x, y - kFrameAboveGadget, widthChars, rows, count, items,
                                   MenuEventHandler);
  if (!m) return FALSE;
  g_ScreenGroup.Sort();
  // Deletes the old menu and nulls the pointers, so it has to run before the new ones are stored.
  Free();
  menu = m;
  frame = &m->frame;
  // From here on MenuEventHandler can find the gadget; earlier events see a null user word and are
  // answered with TRUE.
  m->user = (UINT_PTR)this;
  m->frame.SetShown(visible != 0);
  callback = cb;
  context = ctx;
  m->frame.SetColor(kInteriorColour);
  UpdateEnabling();
  return TRUE;
}

void IMenuGadget::SetCallback(MenuGadgetResult cb, void* ctx) {
  callback = cb;
  context = ctx;
}

BOOL IMenuGadget::SetHover(LONG index) {
  if (!menu) return FALSE;
  menu->hover = index;
  return TRUE;
}

BOOL IMenuGadget::SetHighlightColour(COLORREF colour) {
  if (!menu) return FALSE;
  menu->SetHighlightColor(colour);
  return TRUE;
}

LONG IMenuGadget::GetHover() const { return menu ? menu->hover : -1; }

void IMenuGadget::SetEnabled(BOOL on) {
  enabled = on ? 1 : 0;
  UpdateEnabling();
}

void IMenuGadget::SetActive(BOOL on) {
  IControlGadget::SetActive(on);
  UpdateEnabling();
}

// The menu takes input while the gadget is both active and enabled, so both setters end here.
// Focus goes to the main window on each call, whether the menu was switched on or off.
void IMenuGadget::UpdateEnabling() {
  if (!menu) return;
  menu->Enable(IsActive() && enabled);
  if (g_hWndMain) SetFocus(g_hWndMain);
}

// FALSE means there is no menu, and TRUE also covers a menu nobody listens to; otherwise the
// callback decides.
BOOL IMenuGadget::Report(DWORD result) {
  if (!menu) return FALSE;
  if (!callback) return TRUE;
  return callback(result, menu->hover, context, this);
}

BOOL IMenuGadget::MenuEventHandler(IMenu* m, int event, int, UINT_PTR user) {
  auto* g = reinterpret_cast<IMenuGadget*>(user);
  if (!g) return TRUE;  // events of the menu's creation, before it knows its gadget
  // The callback's result codes are 1 for hover, 2 for a left click and 3 for the right button's
  // release.
  switch (event) {
    case MENU_LEFT_CLICK:
      return g->Report(2);
    case MENU_RIGHT_UP:
      return g->Report(3);
    case MENU_HOVER:
      return g->Report(1);
    case MENU_BEFORE_DRAW:
      RefreshInterior(&m->frame);
      return m->frame.IsShown();
    default:
      return TRUE;
  }
}

LRESULT IMenuGadget::OnMessage(HWND, UINT message, WPARAM, LPARAM) {
  // A right-button release reaching the gadget as a window message is reported as 3, like the
  // menu's own event. It returns 0 even without a callback; other messages, or a disabled menu,
  // return 1.
  if (!menu || !enabled || message != WM_RBUTTONUP) return 1;
  if (callback) callback(3, menu->hover, context, this);
  return 0;
}
