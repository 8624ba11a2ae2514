// The command window: its list menu, caption and note panel, the enabling and row colours, and
// the relay of the menu's results to the owner.
#include "battle/screen/command_gadget.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "core/util.h"
#include "media/surface.h"
#include "platform/win/win.h"
#include "ui/frame.h"
#include "ui/menu.h"

namespace {

// Turns a request for a choice into a list menu with optional caption and note panel, and hands
// the player's answers back to the owner. Create builds the rows, places the parts and stores the
// callback; Relay then adds the row's value to each menu result. Whatever changes the active or
// enabled state runs through UpdateEnabling, which also recolours the rows. The menu and note
// panel hold a plain pointer to the gadget, so Free destroys them before it clears the callback.
// The row texts outlive Free and go in Reset or the next Create.
constexpr LONG kCaptionHeight = 48;  // the menu stands this far below a caption
constexpr LONG kNoteRight = 600;
constexpr LONG kTile = 20;
constexpr LONG kNoteGap = 40;
constexpr LONG kNoteTextX = 13, kNoteTextOne = 16, kNoteTextTwo = 8, kNoteLineStep = 18;
constexpr int32_t kNoteFontHeight = 16;

}  // namespace

// Only the message pass is asked for: this class has no update or draw pass of its own.
ICommandGadget::ICommandGadget() { mask = GADGET_MESSAGES; }

BOOL ICommandGadget::Free() {
  SafeDestroy(&menu);
  SafeDestroy(&caption);
  SafeDestroy(&notePanel);
  for (int i = 0; i < 2; ++i) {
    delete[] noteLines[i];
    noteLines[i] = nullptr;
    noteCapacity[i] = 0;
  }
  kind = 0;
  callback = nullptr;
  context = 0;
  return IGadget2D::Free();
}

BOOL ICommandGadget::Reset() {
  // Menu rows can point into this block, so the menu has to be destroyed before it is deleted.
  delete[] rowTexts;
  rowTexts = nullptr;
  enabled = 1;
  return IGadget2D::Reset();
}

BOOL ICommandGadget::Create(DWORD listKind, LONG nx, LONG ny, UINT_PTR argument, const char* captionText,
                            CommandResult cb, UINT_PTR ctx) {
  if (!cb || listKind < COMMAND_LIST_CONFIRM || listKind > COMMAND_LIST_FRIENDS) return FALSE;
  CommandRows rows;
  // The rows are built before Free, so a bad argument or an empty list leaves an open window as it
  // was. The argument is read only here and is not kept.
  if (!CommandRows_Build(listKind, argument, &rows)) return FALSE;
  LONG longest = 0;
  for (int i = 0; i < rows.count; ++i)
    if (rows.rows[i].text) longest = std::max(longest, (LONG)strlen(rows.rows[i].text));

  Free();
  // The earlier menu is gone, so its texts may go too.
  delete[] rowTexts;
  rowTexts = rows.texts;
  g_ScreenGroup.Resume();
  // Kept as SetPos keeps them, so a note panel made later stands where this one would.
  x = nx;
  y = ny;

  if (captionText) {
    caption = new (std::nothrow) ILabelGadget();
    if (caption && caption->CreateAutoSize(nx, ny, captionText))
      ny += kCaptionHeight;
    else
      SafeDestroy(&caption);
  }
  // With a caption ny has already moved down by 48, so the subtraction brings the panel level with
  // the caption. Without one, the longest row text gives the width.
  if (rows.note) MakeNotePanel(nx, caption ? ny - kCaptionHeight : ny, caption ? caption->GetWidth() : longest);

  menu = new (std::nothrow) IMenuGadget();
  if (!menu || !menu->Create(g_hWndMain, nx, ny, -1, rows.visible, rows.count, rows.rows, Relay, this)) {
    CommandRows_Free(&rows);
    Free();
    return FALSE;
  }
  CommandRows_Free(&rows);
  // Set before UpdateEnabling, because the row colours depend on the kind. Until the callback is
  // stored, Relay answers TRUE without reporting anything.
  kind = listKind;
  callback = cb;
  context = ctx;
  menu->SetVisible(visible);
  menu->SetActive(TRUE);
  UpdateEnabling();
  return TRUE;
}

void ICommandGadget::MakeNotePanel(LONG px, LONG py, LONG width) {
  SafeDestroy(&notePanel);
  // The panel fills the space between the list and x = 600. With px 20 and width 8, left is 20 +
  // 40 + 160 = 220 and the panel gets (600 - 220) / 20 = 19 tiles.
  const LONG left = px + kNoteGap + kTile * width;
  const LONG tiles = (kNoteRight - left) / kTile;
  if (tiles < 1) return;  // no room right of the list
  notePanel = new (std::nothrow) IFrameGadget();
  if (!notePanel) return;
  notePanel->SetCallback(PaintNote, this);
  notePanel->SetVisible(visible);
  if (!notePanel->Create(left, py, tiles, 1)) SafeDestroy(&notePanel);
}

BOOL ICommandGadget::PaintNote(IDDSurface* target, DWORD, void* ctx, IFrameGadget* panel) {
  auto* g = static_cast<ICommandGadget*>(ctx);
  const char* first = g ? g->noteLines[0] : nullptr;
  // An empty first line suppresses the whole note, even when the second line has text.
  if (!target || !first || !*first) return TRUE;
  LONG px = 0, py = 0;
  if (!panel->GetPos(&px, &py)) return TRUE;
  const char* second = g->noteLines[1];
  const bool two = second && *second;
  // One line is drawn 16 below the panel's y; two lines are drawn at 8 and 26.
  const LONG tx = px + kNoteTextX, ty = py + (two ? kNoteTextTwo : kNoteTextOne);
  target->SetFont(&g_TextFont, kNoteFontHeight);
  target->SetTextColor(0xFFFFFF);
  target->SetBkMode(TRANSPARENT);
  IDDSurface::DrawText(target, tx, ty, "%s", first);
  if (two) IDDSurface::DrawText(target, tx, ty + kNoteLineStep, "%s", second);
  target->ReleaseFont();
  return TRUE;
}

BOOL ICommandGadget::SetNote(const char* text) {
  if (!text || !SetNoteLine(0, text)) {
    SetNoteLine(0, nullptr);
    SetNoteLine(1, nullptr);
    return FALSE;
  }
  // The cut is made in the stored copy, so the caller's text stays untouched. "Fire*Hits all"
  // becomes "Fire" and "Hits all"; a later star remains in the second line.
  char* star = strchr(noteLines[0], '*');
  if (!star) return SetNoteLine(1, nullptr);
  *star = '\0';
  return SetNoteLine(1, star + 1);
}

BOOL ICommandGadget::SetNoteLine(int line, const char* text) {
  if (line < 0 || line > 1) return FALSE;
  if (!text) text = "";
  const size_t len = strlen(text);
  if (!noteLines[line] || len + 1 > noteCapacity[line]) {
    // Eight spare characters save reallocations: a text of 10 gets 19 bytes and can later be
    // replaced by one of up to 18. If the allocation fails, the old line is kept.
    char* grown = new (std::nothrow) char[len + 9];
    if (!grown) return FALSE;
    delete[] noteLines[line];
    noteLines[line] = grown;
    noteCapacity[line] = (DWORD)(len + 9);
  }
  memmove(noteLines[line], text, len + 1);  // SetNote passes a part of the stored line 0
  // The panel is made on the first non-empty line, and only once a menu exists to stand beside.
  if (!notePanel && menu && len > 0) MakeNotePanel(x, y, caption ? caption->GetWidth() : menu->GetWidth());
  return TRUE;
}

const char* ICommandGadget::GetNoteLine(int line) const {
  return line >= 0 && line <= 1 ? noteLines[line] : nullptr;
}

const char* ICommandGadget::GetCaption() const { return caption ? caption->text : nullptr; }

BOOL ICommandGadget::SetCaption(const char* text) { return caption ? caption->SetText(text) : FALSE; }

void ICommandGadget::SetEnabled(BOOL on) {
  enabled = on ? 1 : 0;
  UpdateEnabling();
}

void ICommandGadget::SetActive(BOOL on) {
  // The base class must record the new state first, since UpdateEnabling reads it through
  // IsActive.
  IGadget2D::SetActive(on);
  UpdateEnabling();
}

void ICommandGadget::UpdateEnabling() {
  if (!menu) return;
  // The hovered row is read before the switch and set again after it, so enabling or disabling
  // keeps the player's place.
  const LONG hover = menu->GetHover();
  menu->SetEnabled(enabled && IsActive());
  menu->SetHover(hover);
  if (IMenu* m = menu->GetMenu()) {
    if (m->listWindow) SetFocus(m->listWindow);
    // The main window comes last, so it ends up with the keyboard focus.
    if (g_hWndMain) SetFocus(g_hWndMain);
  }
  ColourRows();
}

void ICommandGadget::ColourRows() {
  IMenu* m = menu ? menu->GetMenu() : nullptr;
  if (!m || !m->items) return;
  const BOOL on = menu->IsEnabled();
  for (LONG i = 0; i < m->count; ++i) {
    MenuItem* row = &m->items[i];
    const COLORREF c = CommandRows_Colour(kind, row, on);
    if (c == row->colour) continue;
    row->colour = c;
    // The menu renders a row's text once and keeps it: the old colour must go.
    SafeReleaseSurface(&row->rendered);
  }
}

BOOL ICommandGadget::Relay(DWORD result, LONG hover, void* ctx, IMenuGadget*) {
  auto* g = static_cast<ICommandGadget*>(ctx);
  if (!g || !g->menu || !g->callback) return TRUE;
  IMenu* m = g->menu->GetMenu();
  LONG value = -1;
  // A hover outside the rows leaves the value at -1. Nothing in the gadget is touched after the
  // callback returns.
  if (hover >= 0 && m && hover < m->count) value = (LONG)(intptr_t)m->items[hover].value;
  return g->callback(result, hover, value, g->context, g);
}

LRESULT ICommandGadget::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return menu ? menu->OnMessage(window, message, wParam, lParam) : 1;
}

void ICommandGadget::SetVisible(LONG value) {
  // The value is stored as well as passed on, because a note panel made later takes its visibility
  // from it.
  visible = value;
  if (menu) menu->SetVisible(value);
  if (caption) caption->SetVisible(value);
  if (notePanel) notePanel->SetVisible(value);
}

BOOL ICommandGadget::SetPos(LONG nx, LONG ny) {
  x = nx;
  y = ny;
  if (caption) {
    caption->SetPos(nx, ny);
    ny += kCaptionHeight;
  }
  if (menu) menu->SetPos(nx, ny);
  // The panel is rebuilt instead of moved, since its tile count depends on x.
  if (notePanel) MakeNotePanel(x, y, caption ? caption->GetWidth() : menu ? menu->GetWidth() : 0);
  return TRUE;
}
