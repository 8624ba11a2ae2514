// Dialog templates: About 105, start-up options 109, background colour 115, sound 137,
// operating environment 143, information 144, screen effects 145, voices 148 and the variable
// list 114. Positions are dialog units (a horizontal unit is 1.5 pixels, a vertical one about 1.6).
#include <iterator>

#include "platform/win/commctrl.h"
#include "platform/win/win.h"

namespace {

// Describes every dialog as constant data and hands it to the windowing layer under a numeric id.
// Each control table lists rows of window class, text, control id, style, extended style, then
// position and size. An entry table pairs each control table with a caption, a size and frame
// styles, and one loop turns those entries into templates and registers them. No dialog is opened
// and no message handled here, so control ids are the only link between a layout and the code that
// drives it; changing one means changing both sides.
constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// The automatic style makes the box flip its own tick when clicked, so dialog code only has to set
// the starting state and read the result.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// Selecting an automatic radio button clears the others in its group, and a group runs from one
// WS_GROUP control to the next. In kSound, 1136 opens the group and slider 1134 opens the
// following one, so only 1136 and 1137 exclude each other.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
// Enter presses the default button. Where that button has id 2 (IDCANCEL), as in kSound, Enter and
// Escape both reach the dialog as the same command.
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP;
// Automatic ticks follow the range given to the slider at run time; no range is set in these
// tables. The sliders of kBackColor spell out their styles without ticks, as a bitmap scale lies
// below each.
constexpr DWORD kSlider = TBS_HORZ | TBS_AUTOTICKS | WS_TABSTOP;
// Has no WS_TABSTOP, so Tab passes over the box, and read-only stops typing while code can still
// set its text.
constexpr DWORD kHintBox = ES_MULTILINE | ES_READONLY;
// In kEnvInfo these fields start as "Unknown" or "-", which stays on screen for any value that is
// not filled in through its control id.
constexpr DWORD kValue = SS_LEFT | SS_SUNKEN;

// Macros ignore the namespace, so these short names are undefined again straight after the last
// table.
#define BUTTON WC_BUTTONA
#define STATIC WC_STATICA
#define EDIT WC_EDITA
#define SLIDER TRACKBAR_CLASSA

// ---- 105 About ----
const DialogItemTemplate kAbout[] = {
    {STATIC, "#103", 1001, SS_ICON, 0, 12, 12, 21, 20},
    {STATIC, "", 1000, SS_LEFT, 0, 44, 14, 120, 10},
    {STATIC, "A story-and-battle game.", -1, SS_LEFT, 0, 44, 26, 120, 10},
    {BUTTON, "OK", 1, kDefault, 0, 66, 46, 50, 14},
};

// ---- 109 start-up options ----
const DialogItemTemplate kStartup[] = {
    {BUTTON, "Start with Full Screen", 1001, kCheck, 0, 12, 10, 150, 10},
    {BUTTON, "Use 16bit color", 1002, kCheck, 0, 12, 24, 150, 10},
    {BUTTON, "Use Software Emulation", 1003, kCheck, 0, 12, 38, 150, 10},
    {BUTTON, "Real-Time Rendering Off", 1004, kCheck, 0, 12, 52, 150, 10},
    {EDIT, "", 1010, kHintBox, WS_EX_CLIENTEDGE, 12, 68, 232, 30},
    {BUTTON, "Start Game", 1, kDefault, 0, 12, 106, 110, 14},
    {BUTTON, "Return to Windows", 2, kPush, 0, 134, 106, 110, 14},
};

// ---- 115 background colour ----
const DialogItemTemplate kBackColor[] = {
    {STATIC, "Hue", -1, SS_LEFT, 0, 8, 12, 44, 10},
    {SLIDER, "", 1006, TBS_HORZ | WS_TABSTOP, 0, 54, 8, 170, 16},
    {STATIC, "#117", -1, SS_BITMAP, 0, 59, 25, 160, 6},
    {STATIC, "Saturation", -1, SS_LEFT, 0, 8, 42, 44, 10},
    {SLIDER, "", 1108, TBS_HORZ | WS_TABSTOP, 0, 54, 38, 170, 16},
    {STATIC, "#118", -1, SS_BITMAP, 0, 59, 55, 160, 6},
    {STATIC, "Brightness", -1, SS_LEFT, 0, 8, 72, 44, 10},
    {SLIDER, "", 1009, TBS_HORZ | WS_TABSTOP, 0, 54, 68, 170, 16},
    {STATIC, "#119", -1, SS_BITMAP, 0, 59, 85, 160, 6},
    {BUTTON, "Change in Real-Time", 1008, kCheck, 0, 8, 98, 150, 10},
    {BUTTON, "OK", 1, kDefault, 0, 116, 116, 50, 14},
    {BUTTON, "Cancel", 2, kPush, 0, 174, 116, 50, 14},
};

// ---- 137 sound ----
const DialogItemTemplate kSound[] = {
    {STATIC, "BGM", -1, SS_LEFT, 0, 8, 10, 60, 10},
    {BUTTON, "CD-DA", 1136, kRadio | WS_GROUP, 0, 72, 9, 60, 10},
    {BUTTON, "PCM", 1137, kRadio, 0, 140, 9, 60, 10},
    {STATIC, "Music", -1, SS_LEFT, 0, 8, 30, 60, 10},
    {SLIDER, "", 1134, kSlider | WS_GROUP, 0, 70, 26, 164, 18},
    {STATIC, "Sound Effects", -1, SS_LEFT, 0, 8, 52, 60, 10},
    {SLIDER, "", 1135, kSlider, 0, 70, 48, 164, 18},
    {STATIC, "Voices", -1, SS_LEFT, 0, 8, 74, 60, 10},
    {SLIDER, "", 1138, kSlider, 0, 70, 70, 164, 18},
    {BUTTON, "Voice Skip", 1149, kCheck, 0, 8, 94, 150, 10},
    {EDIT, "", 1010, kHintBox, WS_EX_CLIENTEDGE, 8, 108, 226, 30},
    {BUTTON, "Close", 2, kDefault, 0, 184, 144, 50, 14},
};

// ---- 143 operating environment ----
const DialogItemTemplate kEnvInfo[] = {
    {STATIC, "Processor", -1, SS_LEFT, 0, 8, 8, 60, 10},
    {STATIC, "Unknown", 1225, kValue, 0, 72, 7, 200, 10},
    {STATIC, "Clock", -1, SS_LEFT, 0, 8, 20, 60, 10},
    {STATIC, "Unknown", 1236, kValue, 0, 72, 19, 200, 10},
    {STATIC, "Memory", -1, SS_LEFT, 0, 8, 32, 60, 10},
    {STATIC, "Unknown", 1226, kValue, 0, 72, 31, 200, 10},
    {STATIC, "System", -1, SS_LEFT, 0, 8, 44, 60, 10},
    {STATIC, "Unknown", 1229, kValue, 0, 72, 43, 200, 10},
    {STATIC, "Mode", -1, SS_LEFT, 0, 8, 56, 60, 10},
    {STATIC, "Unknown", 1238, kValue, 0, 72, 55, 200, 10},
    {STATIC, "Drive", -1, SS_LEFT, 0, 8, 68, 60, 10},
    {STATIC, "-", 1228, kValue, 0, 72, 67, 16, 10},
    {STATIC, "Capacity", -1, SS_LEFT, 0, 92, 68, 34, 10},
    {STATIC, "Unknown", 1230, kValue, 0, 128, 67, 56, 10},
    {STATIC, "Free", -1, SS_LEFT, 0, 188, 68, 24, 10},
    {STATIC, "Unknown", 1231, kValue, 0, 214, 67, 58, 10},
    {STATIC, "Video card", -1, SS_LEFT, 0, 8, 80, 60, 10},
    {STATIC, "Unknown", 1232, kValue, 0, 72, 79, 200, 10},
    {STATIC, "Version", -1, SS_LEFT, 0, 8, 92, 60, 10},
    {STATIC, "Unknown", 1233, kValue, 0, 72, 91, 200, 10},
    {STATIC, "Sound card", -1, SS_LEFT, 0, 8, 104, 60, 10},
    {STATIC, "Unknown", 1234, kValue, 0, 72, 103, 200, 10},
    {STATIC, "Version", -1, SS_LEFT, 0, 8, 116, 60, 10},
    {STATIC, "Unknown", 1235, kValue, 0, 72, 115, 200, 10},
    {EDIT, "", 1207, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE, 6, 5, 268, 124},
    {BUTTON, "Detailed display", 1227, kCheck, 0, 8, 136, 100, 10},
    {BUTTON, "Copy", 1206, kPush, 0, 166, 134, 50, 14},
    {BUTTON, "Close", 2, kDefault, 0, 222, 134, 50, 14},
};

// ---- 144 information after an unclean exit ----
const DialogItemTemplate kSafetyQuit[] = {
    {EDIT, "", 1152, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE, 8, 8, 268, 112},
    {BUTTON, "Start Game", 1, kDefault, 0, 8, 128, 76, 14},
    {BUTTON, "Return to Windows", 2, kPush, 0, 90, 128, 86, 14},
    {BUTTON, "Send E-mail to Support", 3, kPush, 0, 182, 128, 94, 14},
};

// ---- 145 screen effects ----
const DialogItemTemplate kScreenEffect[] = {
    {BUTTON, "Characters", -1, BS_GROUPBOX, 0, 6, 4, 128, 52},
    {BUTTON, "High-Speed Change", 1155, kCheck, 0, 12, 15, 116, 10},
    {BUTTON, "Blending Change", 1154, kCheck, 0, 12, 28, 116, 10},
    {BUTTON, "Clean Borders", 1153, kCheck, 0, 12, 41, 116, 10},
    {BUTTON, "Backgrounds", -1, BS_GROUPBOX, 0, 6, 60, 128, 40},
    {BUTTON, "High-Speed Change", 1158, kCheck, 0, 12, 71, 116, 10},
    {BUTTON, "Blending Change", 1157, kCheck, 0, 12, 84, 116, 10},
    {BUTTON, "Water Surface", -1, BS_GROUPBOX, 0, 140, 4, 128, 40},
    {BUTTON, "Reflections", 1160, kCheck, 0, 146, 15, 116, 10},
    {BUTTON, "Fluctuations", 1161, kCheck, 0, 146, 28, 116, 10},
    {BUTTON, "Field Map", -1, BS_GROUPBOX, 0, 140, 48, 128, 52},
    {STATIC, "Resolution", 1167, SS_LEFT, 0, 146, 59, 116, 10},
    {STATIC, "High", 1168, SS_LEFT, 0, 146, 76, 20, 10},
    {SLIDER, "", 1165, kSlider, 0, 166, 72, 72, 18},
    {STATIC, "Low", 1169, SS_LEFT, 0, 242, 76, 20, 10},
    {BUTTON, "Use Anti-alasing", 1166, kCheck, 0, 12, 106, 150, 10},
    {EDIT, "", 1010, kHintBox, WS_EX_CLIENTEDGE, 6, 120, 262, 30},
    {BUTTON, "Close", 2, kDefault, 0, 218, 156, 50, 14},
};

// ---- 148 voices (the speakers' boxes are added by the dialog from the speaker table) ----
const DialogItemTemplate kVoice[] = {
    {BUTTON, "All male voices", 1214, kCheck, 0, 8, 10, 104, 10},
    {BUTTON, "All female voices", 1217, kCheck, 0, 118, 10, 104, 10},
    {STATIC, "", -1, SS_ETCHEDHORZ, 0, 8, 28, 220, 2},
    {STATIC, "Characters", -1, SS_LEFT, 0, 8, 32, 104, 10},
    {EDIT, "", 1010, kHintBox, WS_EX_CLIENTEDGE, 8, 96, 220, 20},
    {BUTTON, "Close", 2, kDefault, 0, 178, 122, 50, 14},
};

// ---- 114 variable list (modeless, sizable tool window) ----
constexpr DWORD kVarListStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
// The list starts at 110 x 327 units in a 110 x 328 dialog, so it covers nearly the whole client
// area. That is only the initial layout: the thick frame lets the user resize the window, and a
// template does not stretch its controls.
const DialogItemTemplate kVarList[] = {
    {WC_LISTVIEWA, "", 1004, LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS | LVS_NOSORTHEADER | WS_TABSTOP, 0,
     0, 0, 110, 327},
};

#undef BUTTON
#undef STATIC
#undef EDIT
#undef SLIDER

// Rows are filled by position, so the member order must match kDialogs. The two defaulted members
// come last so that an ordinary dialog can leave them out.
struct Entry {
  int id;
  const char* title;
  // Size in dialog units, like the control positions: the 182 x 68 of dialog 105 comes to about
  // 273 x 109 pixels.
  short cx, cy;
  const DialogItemTemplate* items;
  int count;
  // Used by all entries except 114, which replaces the fixed modal frame and centring with
  // kVarListStyle.
  DWORD style = kDialogStyle;
  DWORD exStyle = 0;
};

// Expands to two initialisers, the table and its length, so ITEMS(kAbout) gives kAbout, 4.
// std::size accepts a real array but not a pointer, and the count follows when a row is added or
// removed.
#define ITEMS(a) a, (int)std::size(a)
// A control table takes effect only through a row here. The order of rows carries no meaning,
// since each has its own id.
const Entry kDialogs[] = {
    {105, "About Quillon", 182, 68, ITEMS(kAbout)},
    {109, "Quillon", 256, 128, ITEMS(kStartup)},
    {115, "Background Color", 232, 138, ITEMS(kBackColor)},
    {137, "Sound Setup", 242, 164, ITEMS(kSound)},
    {143, "Operating environment display", 280, 154, ITEMS(kEnvInfo)},
    {144, "Information", 284, 148, ITEMS(kSafetyQuit)},
    {145, "Screen Effect", 274, 176, ITEMS(kScreenEffect)},
    {148, "Voice Setup", 236, 142, ITEMS(kVoice)},
    {114, "Variable list", 110, 328, ITEMS(kVarList), kVarListStyle, WS_EX_TOOLWINDOW},
};
#undef ITEMS

}  // namespace

void Res_RegisterDialogs() {
  for (const Entry& e : kDialogs) {
    // Cleared anew for each entry, so members not assigned below are zero rather than left over
    // from the previous dialog.
    DialogTemplate t = {};
    t.title = e.title;
    t.style = e.style;
    t.exStyle = e.exStyle;
    t.cx = e.cx;
    t.cy = e.cy;
    // One font serves all dialogs. The label widths in the tables are fixed, so another face or
    // size could cut off text.
    t.fontName = "IPAGothic";
    t.pointSize = 9;
    t.items = e.items;
    t.count = e.count;
    // The template is a local that ends with this pass, while the title, font name and item table
    // it points to have static storage.
    RegisterDialogResource(e.id, &t);
  }
}
