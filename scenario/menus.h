// The scenario's menus and member screens: the status panels and the team view with its
// equipment menus and item pop-up, the script-opened shops, job, information and item-use menus,
// the team change and growth screens, and the row builders they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/types.h"
#include "platform/win/win.h"
#include "scenario/menu_calls.h"
#include "scenario/party.h"

class ISprite;
struct IDDSurface;
struct IMenu;
struct MenuItem;

// ---- row builders: width-limited fields, cut on a character boundary ----

#define SHOP_NAME_BYTES 14
#define JOB_NAME_BYTES 34
#define ITEM_ROW_NAME_BYTES 14
#define ITEM_ROW_SIZE 32
#define JOB_RECORD_SIZE 64
#define JOB_NAME_SIZE 60
#define JOB_COUNT 15
#define JOB_FILE_NAME "job.dat"

#define ROW_WHITE 0xffffffu
#define ROW_RED 0x0000ffu
#define ROW_YELLOW 0x00ffffu
#define ROW_GREEN 0x80ff00u

// Writes `name` (at most `field` bytes of it read) cut at `width` bytes, padded to `width` with
// double-width blanks and one single blank for an odd remainder; returns the bytes written
// (always `width`). `out` must hold width + 1 bytes; it is terminated.
size_t PadNameField(char* out, const char* name, size_t field, size_t width);
// "<name 14> %5d" of the price; `out` holds `size` bytes.
void FormatShopRow(char* out, size_t size, const char* name, int price);
// "<blank><name 34>%2d<Day>   %5d  "; the name is read within its 60-byte field.
void FormatJobRow(char* out, size_t size, const char* name, int days, int cost);
// "<name 14>%3d" within ITEM_ROW_SIZE bytes.
void FormatItemText(char* out, const char* name, int count);
// The two lines of a description split at its first "*" (by characters), each bounded by the
// field; the second is "" when there is no "*".
void SplitDescription(const char* text, size_t field, char* line1, char* line2, size_t lineSize);
// The description with every "*" removed, bounded by the field.
void StripStars(const char* text, size_t field, char* out, size_t outSize);
// The two characters of message 83 for an element; outside 0..4 the first pair (none).
void ElementChars(int element, char* first, char* second);

struct JobRecord {
  char name[JOB_NAME_SIZE + 1];
  uint16_t days;
  uint16_t cost;
};
// Parses up to 15 records from the job file's bytes: at most 960 bytes are used, a short tail
// record is left out, names are read within their 60 bytes. The count of whole records.
int ParseJobTable(const BYTE* bytes, size_t size, JobRecord* out);

// ---- status panels and the team view ----

#define PANEL_SLOTS 6
extern PlayerView g_PlayerViews[PLAYER_COUNT];
extern ISprite* g_PanelSprite;
extern ISprite* g_PanelDigits;
extern IDDSurface* g_PanelGauge;
extern IMenu* g_EquipMenus[PLAYER_COUNT];
extern IMenu* g_EquipList;
extern IMenu* g_PrevEquipMenu;
extern IMenu* g_ItemPopup;

void FillPlayerViews();
BOOL LoadPanelResources();
void ReleasePanelResources();
void DrawMemberPanel(int slot, int playerId, BOOL withEquipment);
// The face label of a player: "st_%02da", "…b" weak or ailing, "…c" down; `out` 16 bytes.
void PanelFaceLabel(int playerId, char* out);
void DrawPanelDigits(int x, int y, const char* text);
void DrawStatBar(int x, int y, int value);
// The equipment row text of an item id: its name, "None" for 0 or a missing record.
const char* EquipText(int item);
BOOL EquipMenuHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
BOOL EquipListHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
void CreateItemPopup();
void DeleteItemPopup();
void ShowItemPopup(IMenu* menu);
BOOL ItemPopupHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
// Closes the team view's equipment menus, its list and the pop-up.
void CloseTeamView();

// ---- script-opened menus ----

extern MenuItem* g_ScriptRows;
extern int g_ScriptRowCount;
extern MenuItem* g_InfoRows;
extern ISprite* g_InfoPreview;
extern DWORD g_ShopChangeTime;
extern BOOL g_ShopRefresh;
extern IMenu* g_ItemMenu;
extern IMenu* g_PrevScriptMenu;
extern JobRecord g_JobTable[JOB_COUNT];
extern int g_JobCount;

// The 35 motions of the information preview.
#define INFO_MOTION_COUNT 35
extern const char* const g_InfoMotions[INFO_MOTION_COUNT];

BOOL ShopHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
BOOL JobListHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
BOOL InfoListHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
BOOL InfoPreviewEnd(ISprite* sprite, DWORD overMs, DWORD_PTR param);
BOOL ItemUseWhoHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
BOOL ItemUseListHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
void FormatItemRow(MenuItem* row);
// The preview's screen position for its world position over a message surface of height h.
void InfoPreviewPosition(float x, float y, float z, int h, int* sx, int* sy);
// "se001" and the like at the sound-effect volume.
void PlayMenuSound(const char* name);
// Whether a screen fade or an adventure transition runs (the menus then keep still).
BOOL MenuFadeOrTransition();
void SetMenuCursor(int resource);
// The cursor at its own position, so that a fresh mouse move reaches what just changed.
void NudgeMenuCursor();
// Whether a live sprite's last drawn rectangle holds the point.
BOOL SpriteHolds(const ISprite* sprite, LONG x, LONG y);

// ---- team change and growth screens ----

extern ISprite* g_TeamHover;
extern ISprite* g_TeamPick;
extern ISprite* g_GrowthHover;
extern ISprite* g_GrowthPressed;

LRESULT TeamScreenOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TeamPickGlow(ISprite* sprite, DWORD ms, DWORD_PTR param);
// The glow's alpha at a time: 128 sin(((t div 8) mod 180) degrees), truncated.
int TeamGlowAlpha(DWORD now);
LRESULT GrowthScreenOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CloseTeamScreen();
void CloseGrowthScreen();
