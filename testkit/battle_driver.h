// The player's hand in a battle, for tests and drive files: the topmost command window of the
// battle's gadgets, its rows, and clicks on them through real mouse messages at the row's place
// (the menus' own hit-testing decides), or a cancel with the right button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ICommandGadget;
namespace host {
class HeadlessHost;
}

namespace testkit {

struct CommandRow {
  std::string text;  // Shift-JIS, as the menu draws it
  long value;
  bool enabled;
};

// The live command window on top of the battle's gadget list; null without one.
ICommandGadget* TopCommandWindow();
std::vector<CommandRow> CommandWindowRows(const ICommandGadget* window);
// The main window's client point at the middle of the row with that value's text; false when
// the row is missing or scrolled out of view.
bool CommandRowPoint(const ICommandGadget* window, long value, int* x, int* y);
// For drive files, from the layout alone: the client point of a row (counted from the first
// visible one) of a command window created at (x, y), with or without a caption.
void CommandRowPointAt(int windowX, int windowY, bool caption, int row, int* x, int* y);
// For drive files: the middle of the up or down scroll button of such a window whose longest
// row is that many bytes long (the buttons stand right of the rows). Each press moves one row.
void CommandScrollPointAt(int windowX, int windowY, bool caption, int longestRow, bool down, int* x, int* y);

// Takes every queued message as the game's loop does: the main window's through its window
// procedure (the battle's handler, the typed words), others to their own.
void PumpGameMessages();
// Brings the row of the topmost window into view by pressing its scroll buttons, as a player
// does; false when there is no window or no such row.
bool ScrollToCommandRow(host::HeadlessHost* host, long value);
// Scrolls to the row of the topmost window, moves there, presses and releases the left button;
// false when there is no window or no such row (nothing is clicked then).
bool ClickCommandRow(host::HeadlessHost* host, long value);
// Presses and releases the right button away from every window.
void CancelCommandWindow(host::HeadlessHost* host);

// A player who fights a battle through by clicks, for whole runs: each frame it looks at the
// battle and, once a command window has stood for a moment, clicks in it (in the unit selector
// the first member without a command, in a member's menu "Attack", in a target selector the
// first enabled unit, at a confirmation "Yes"); on the result screen, after a while on each page,
// it presses and releases the left button. It only queues the host's mouse events: the game's
// own loop takes them.
class BattleHand {
 public:
  // Call once a presented frame, on the game's thread.
  void Step(host::HeadlessHost* host);
  int clicks = 0;  // rows clicked so far

 private:
  const ICommandGadget* window_ = nullptr;
  uint32_t since_ = 0, clickedAt_ = 0, pressedAt_ = 0;
  bool clicked_ = false, pressed_ = false, inResult_ = false;
};

}  // namespace testkit
