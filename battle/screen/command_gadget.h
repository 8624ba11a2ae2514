// The command window: the battle's input gadget for every choice of a turn (confirmation,
// target, main command, technique, partner, item, friend), a list menu built from the battle
// state with an optional caption above it and a two-line note panel beside it.
#pragma once

#include <cstdint>

#include "battle/screen/basic_gadgets.h"
#include "platform/sys/types.h"
#include "ui/gadget.h"

enum : DWORD {
  COMMAND_LIST_CONFIRM = 1,   // "Yes" / "No"
  COMMAND_LIST_TARGETS = 2,   // units by a CommandTargetSpec
  COMMAND_LIST_COMMANDS = 3,  // "Attack" to "Run" of a unit
  COMMAND_LIST_TECHS = 4,     // a unit's techniques
  COMMAND_LIST_PARTNERS = 5,  // a unit's dual-attack partners
  COMMAND_LIST_ITEMS = 6,     // the usable items
  COMMAND_LIST_FRIENDS = 7,   // the befriended races that can be called
};

// Results of the callback.
enum : DWORD {
  COMMAND_HOVER = 1,
  COMMAND_CHOOSE = 2,
  COMMAND_CANCEL = 3,
};

// The row values of kind 2's extra rows.
enum : int32_t {
  COMMAND_ROW_CHANGE_TEAM = -1,
  COMMAND_ROW_CLOSE = -2,
  COMMAND_ROW_STATUS = -3,
};

// The unit selector of kind 2, built by the battle. Masks: side 0x1 party, 0x2 enemies;
// presence 0x1 present, 0x2 absent; life 0x1 HP above 0, 0x2 none.
struct CommandTargetSpec {
  uint16_t sideMask;
  uint16_t presenceMask;
  uint16_t lifeMask;
  int16_t addStatusRows;     // "Status" and "Change Team" after the units
  int16_t changeTeamAllowed;
  int16_t addCloseRow;       // "Close" last
  int16_t closeAllowed;
  int16_t excludedRace;      // listed but disabled; 0 none
  const int32_t* disabledFlags;  // by unit index, unitCount entries; nonzero disables; may be null
};

class ICommandGadget;
// The owner's callback: row is the hovered or chosen row (-1 none), value that row's value (-1
// for a negative row). Its result goes back to the menu as the event's result.
typedef BOOL (*CommandResult)(DWORD result, LONG row, LONG value, UINT_PTR context, ICommandGadget* gadget);

class ICommandGadget : public IGadget2D {
 public:
  ICommandGadget();
  ~ICommandGadget() override { Close(); }

  BOOL Free() override;   // menu, caption, note panel and note lines; kind, callback, context
  BOOL Reset() override;  // the row texts; enabled = 1
  void Destroy() override { delete this; }
  void SetActive(BOOL on) override;
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void SetVisible(LONG value) override;
  BOOL SetPos(LONG nx, LONG ny) override;

  // argument: the acting unit's index (kinds 3 to 5) or a CommandTargetSpec pointer (kind 2).
  // 0 when the callback is null, the kind is outside 1..7, the list has no row or the menu fails.
  BOOL Create(DWORD kind, LONG x, LONG y, UINT_PTR argument, const char* caption, CommandResult callback,
              UINT_PTR context);
  // "*" splits the text into the note's two lines; null empties both and gives 0.
  BOOL SetNote(const char* text);
  BOOL SetNoteLine(int line, const char* text);
  const char* GetNoteLine(int line) const;
  const char* GetCaption() const;
  BOOL SetCaption(const char* text);
  IMenuGadget* GetMenuGadget() const { return menu; }
  // The menu's enabled field switched by the owner (the window stays active).
  void SetEnabled(BOOL on);

  DWORD enabled = 1;
  DWORD kind = 0;
  char* rowTexts = nullptr;
  char* noteLines[2] = {nullptr, nullptr};
  DWORD noteCapacity[2] = {0, 0};
  IMenuGadget* menu = nullptr;
  ILabelGadget* caption = nullptr;
  IFrameGadget* notePanel = nullptr;
  CommandResult callback = nullptr;
  UINT_PTR context = 0;

 private:
  void UpdateEnabling();
  void ColourRows();
  void MakeNotePanel(LONG px, LONG py, LONG widthTiles);
  static BOOL Relay(DWORD result, LONG hover, void* context, IMenuGadget* gadget);
  static BOOL PaintNote(IDDSurface* target, DWORD ms, void* context, IFrameGadget* panel);
};

// ---- the rows (command_rows.cpp) ----

struct MenuItem;
// A built list: the rows (heap, the caller frees them with CommandRows_Free; texts live in
// `texts` or in the records and messages), how many show at once and whether a note panel goes
// beside them.
struct CommandRows {
  MenuItem* rows;
  int count;
  int visible;
  BOOL note;
  char* texts;  // kinds 4, 6 and 7: the formatted texts, one block
};

// 0 rows (and nothing allocated) for a kind without rows or a bad argument.
BOOL CommandRows_Build(DWORD kind, UINT_PTR argument, CommandRows* out);
void CommandRows_Free(CommandRows* rows);  // the row array only: the texts go with their owner
// The colour of a row: 0xA0A0A0 while the window is disabled, else by kind and disabled bit.
COLORREF CommandRows_Colour(DWORD kind, const MenuItem* row, BOOL windowEnabled);
// The colour by element of a kind-7 row's race (0 to 4, others take the first entry).
COLORREF CommandRows_ElementColour(int raceId);
