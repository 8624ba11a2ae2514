// The main menu 102 and its accelerators 104.
#include <iterator>

#include "platform/win/win.h"

namespace {

// Supplies the main menu and its keyboard shortcuts as constant tables and registers both by id.
// Menu rows and shortcuts meet in the command ids: F8 and the Sound Setup row both send 40077.
#define SLOT(id, text) {MF_STRING, id, text}

// A flat list whose flags give the nesting: MF_POPUP opens a level and MF_END marks the last item
// of one. "20" therefore closes Load, Save follows inside File, and Quit closes File. Load slots
// are 40100 plus the number, so 07 is 40107, but slot 20 is 40092.
const MenuTemplateItem kMainMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_POPUP, 0, "&Load"},
    SLOT(40100, "00"), SLOT(40101, "01"), SLOT(40102, "02"), SLOT(40103, "03"), SLOT(40104, "04"),
    SLOT(40105, "05"), SLOT(40106, "06"), SLOT(40107, "07"), SLOT(40108, "08"), SLOT(40109, "09"),
    SLOT(40110, "10"), SLOT(40111, "11"), SLOT(40112, "12"), SLOT(40113, "13"), SLOT(40114, "14"),
    SLOT(40115, "15"), SLOT(40116, "16"), SLOT(40117, "17"), SLOT(40118, "18"), SLOT(40119, "19"),
    {MF_END, 40092, "20"},
    {MF_POPUP, 0, "&Save"},
    SLOT(40150, "00"), SLOT(40151, "01"), SLOT(40152, "02"), SLOT(40153, "03"), SLOT(40154, "04"),
    SLOT(40155, "05"), SLOT(40156, "06"), SLOT(40157, "07"), SLOT(40158, "08"), SLOT(40159, "09"),
    SLOT(40160, "10"), SLOT(40161, "11"), SLOT(40162, "12"), SLOT(40163, "13"), SLOT(40164, "14"),
    SLOT(40165, "15"), SLOT(40166, "16"), SLOT(40167, "17"), SLOT(40168, "18"), SLOT(40169, "19"),
    {MF_GRAYED | MF_END, 40094, "You cannot save here"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 40012, "Return to &Title"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40001, "&Quit\tAlt+F4"},
    {MF_POPUP, 0, "&Configuration"},
    {MF_STRING, 40077, "&Sound Setup\tF8"},
    {MF_STRING, 40068, "Background Color\tF9"},
    {MF_STRING, 40090, "Screen &Effect\tF10"},
    {MF_STRING, 40095, "Voice Setup\tF11"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40066, "Dialog Skip\tF3"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING, 40078, "Operating environment display\tF7"},
    {MF_STRING, 40084, "Visit the Tessaly &Website!"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "About Quillon..."},
};

#undef SLOT

// Text after a tab in a menu row is only a label; the key works through this table, so change both
// together. Ctrl+I (40091) has no menu row.
const ACCEL kAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'I', 40091}, {FVIRTKEY, VK_F10, 40090}, {FVIRTKEY, VK_F11, 40095},
    {FVIRTKEY, VK_F3, 40066},          {FVIRTKEY | FALT, VK_F4, 40001}, {FVIRTKEY, VK_F7, 40078},
    {FVIRTKEY, VK_F8, 40077},          {FVIRTKEY, VK_F9, 40068},
};

}  // namespace

void Res_RegisterMenus() {
  RegisterMenuResource(102, kMainMenu, (int)std::size(kMainMenu));
  RegisterAcceleratorResource(104, kAccelerators, (int)std::size(kAccelerators));
}
