// Accelerator tables: registered by number or made at run time, matched on key-down and
// system-key-down before TranslateMessage, and sent as WM_COMMAND to the addressed window.
#include <map>
#include <unordered_map>

#include "platform/win/internal.h"

namespace win {

// Holds accelerator tables and turns a matching key message into a WM_COMMAND. Registered
// resources are kept as templates by number; loading one or creating a table copies the entries
// into g_tables under a fresh handle, and TranslateAcceleratorA finds them there by that handle.
// Destroying a loaded table therefore leaves its template intact for the next load.
bool MenuItemGreyed(HWND hwnd, UINT id);

namespace {

std::unordered_map<uintptr_t, std::vector<ACCEL>> g_tables;
std::map<int, std::vector<ACCEL>> g_accelResources;
uintptr_t g_nextTable = 0x30010;

HACCEL NewTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  HACCEL h = (HACCEL)g_nextTable;
  // Handles are not reused, and ResetAccelerators leaves the counter alone, so a handle kept after
  // its table is gone finds nothing rather than someone else's table.
  g_nextTable += 4;
  g_tables[(uintptr_t)h] = std::vector<ACCEL>(entries, entries + count);
  return h;
}

}  // namespace

void ResetAccelerators() {
  g_tables.clear();
  g_accelResources.clear();
}

}  // namespace win

using namespace win;

BOOL RegisterAcceleratorResource(int id, const ACCEL* entries, int count) {
  if (!entries || count <= 0) return FALSE;
  g_accelResources[id] = std::vector<ACCEL>(entries, entries + count);
  return TRUE;
}

HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  auto it = g_accelResources.find((int)(ULONG_PTR)name);
  if (it == g_accelResources.end()) return nullptr;
  return NewTable(it->second.data(), (int)it->second.size());
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) { return NewTable(entries, count); }

BOOL DestroyAcceleratorTable(HACCEL table) { return g_tables.erase((uintptr_t)table) ? TRUE : FALSE; }

int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) {
  auto t = g_tables.find((uintptr_t)table);
  if (t == g_tables.end() || !msg || !Lookup(hwnd)) return 0;
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !charMsg) return 0;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  // Bit 29 of a key message's lParam is the Alt state at the time of the key.
  bool alt = (msg->lParam & ((LPARAM)1 << 29)) != 0;
  for (const ACCEL& a : t->second) {
    bool virt = (a.fVirt & FVIRTKEY) != 0;
    if (virt != keyDown) continue;
    if (virt) {
      if (msg->wParam != a.key) continue;
      if (shift != ((a.fVirt & FSHIFT) != 0) || ctrl != ((a.fVirt & FCONTROL) != 0) ||
          alt != ((a.fVirt & FALT) != 0))
        continue;
    } else {
      // Shift and Ctrl are not compared here because the character code already reflects them: 'a'
      // and 'A' are different entries.
      if (msg->wParam != a.key || alt != ((a.fVirt & FALT) != 0)) continue;
    }
    // A greyed menu entry's shortcut is taken but does nothing, like the entry itself.
    if (!MenuItemGreyed(hwnd, a.cmd)) SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    // The first match ends the search. SendMessageA may have run code that destroyed this table,
    // so nothing in it may be read after the call.
    return 1;
  }
  return 0;
}
