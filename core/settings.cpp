// Registry helpers and the "Main" settings with their defaults.
#include "core/settings.h"

#include <cstring>

#include "platform/sys/registry.h"
#include "platform/sys/text.h"

const char* const g_MakerName = "Tessaly";
const char* const g_ProductName = "Quillon+";
const char* const g_MainSection = "Main";

DWORD g_MusicMode = 1;
DWORD g_VoiceSkip = 0;
DWORD g_SoundVolume = 100;
DWORD g_MusicVolume = 100;
DWORD g_VoiceVolume = 100;
DWORD g_FullScreen = 1;
DWORD g_UseHighColor = 1;
DWORD g_UseEmulation = 0;
DWORD g_NoRendering = 0;
DWORD g_StandFade = 1;
DWORD g_StandBlend = 0;
DWORD g_StandAnti = 1;
DWORD g_VisualFade = 1;
DWORD g_VisualBlend = 1;
DWORD g_WaterReflect = 1;
DWORD g_WaterBump = 1;
DWORD g_AntiAlias = 0;
DWORD g_FieldReso = 2;
DWORD g_WndColor = 0x808080;

namespace {

// Builds "Software\Tessaly\Quillon+\Main" for the section "Main", or the product's key without a
// section. False means the name did not fit in MAX_PATH.
bool KeyName(const char* section, char* out) {
  int n = (section && section[0])
              ? wnsprintfA(out, MAX_PATH, "Software\\%s\\%s\\%s", g_MakerName, g_ProductName, section)
              : wnsprintfA(out, MAX_PATH, "Software\\%s\\%s", g_MakerName, g_ProductName);
  return n >= 0;
}

// With create set, an existing key is opened and a missing one made; without it, a missing key
// gives null. The caller must close a key it receives.
HKEY OpenKey(const char* section, bool create) {
  char name[MAX_PATH];
  if (!KeyName(section, name)) return nullptr;
  HKEY key = nullptr;
  LONG r = create ? RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                    nullptr, &key, nullptr)
                  : RegOpenKeyExA(HKEY_CURRENT_USER, name, 0, KEY_ALL_ACCESS, &key);
  return r == ERROR_SUCCESS ? key : nullptr;
}

struct Setting {
  const char* name;
  DWORD* global;
  SettingsGroup group;
};

// ReadSettings and IsSettingName both work from this table, so a new setting needs a row here
// beside its global. The group decides at which ReadSettings call the value is loaded.
const Setting kSettings[] = {
    {"MusicMode", &g_MusicMode, SETTINGS_SOUND},       {"VoiceSkip", &g_VoiceSkip, SETTINGS_SOUND},
    {"SoundVolume", &g_SoundVolume, SETTINGS_SOUND},   {"MusicVolume", &g_MusicVolume, SETTINGS_SOUND},
    {"VoiceVolume", &g_VoiceVolume, SETTINGS_SOUND},   {"FullScreen", &g_FullScreen, SETTINGS_DISPLAY},
    {"UseHighColor", &g_UseHighColor, SETTINGS_DISPLAY}, {"UseEmulation", &g_UseEmulation, SETTINGS_DISPLAY},
    {"NoRendering", &g_NoRendering, SETTINGS_DISPLAY}, {"StandFade", &g_StandFade, SETTINGS_VISUAL},
    {"StandBlend", &g_StandBlend, SETTINGS_VISUAL},    {"StandAnti", &g_StandAnti, SETTINGS_VISUAL},
    {"VisualFade", &g_VisualFade, SETTINGS_VISUAL},    {"VisualBlend", &g_VisualBlend, SETTINGS_VISUAL},
    {"WaterReflect", &g_WaterReflect, SETTINGS_VISUAL}, {"WaterBump", &g_WaterBump, SETTINGS_VISUAL},
    {"AntiAlias", &g_AntiAlias, SETTINGS_VISUAL},      {"FieldReso", &g_FieldReso, SETTINGS_VISUAL},
    {"WndColor", &g_WndColor, SETTINGS_VISUAL},
};

}  // namespace

BOOL RegReadValue(const char* section, const char* name, void* dest, DWORD limit) {
  HKEY key = OpenKey(section, false);
  if (!key) return FALSE;
  DWORD type = 0, size = 0;
  // The first query passes no buffer and just learns the size, so an oversized value can be turned
  // away before dest is touched.
  BOOL found = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (found && size <= limit && size > 0) {
    // A separate copy, because the call overwrites it with the number of bytes delivered.
    DWORD got = size;
    if (RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(dest), &got) != ERROR_SUCCESS) found = FALSE;
  }
  RegCloseKey(key);
  return found;
}

DWORD RegReadDword(const char* section, const char* name) {
  // Stays 0 when the read fails or the stored value is longer than four bytes, so the caller
  // cannot tell these cases from a stored 0.
  DWORD value = 0;
  RegReadValue(section, name, &value, sizeof value);
  return value;
}

BOOL RegWriteValue(const char* section, const char* name, DWORD type, const void* data, DWORD size) {
  // A nonzero size is used as given. With size 0, strings must be terminated, since their length
  // is found by scanning.
  if (size == 0 && data) {
    const char* bytes = static_cast<const char*>(data);
    if (type == REG_SZ) {
      size = static_cast<DWORD>(std::strlen(bytes) + 1);
    } else if (type == REG_DWORD) {
      size = 4;
    } else if (type == REG_MULTI_SZ) {
      // For the bytes a, 0, b, 0, 0 the scan stops at n = 3, and adding both zero bytes gives a
      // size of 5.
      size_t n = 0;
      while (!(bytes[n] == 0 && bytes[n + 1] == 0)) ++n;
      size = static_cast<DWORD>(n + 2);
    }
  }
  HKEY key = OpenKey(section, true);
  if (!key) return FALSE;
  BOOL ok = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

BOOL RegWriteDword(const char* section, const char* name, DWORD value) {
  // The size of 0 makes RegWriteValue fill in 4 from the type.
  return RegWriteValue(section, name, REG_DWORD, &value, 0);
}

BOOL RegDeleteValue(const char* section, const char* name) {
  // Opens with create set, so a missing key is made first; deleting a value that is not there
  // still returns FALSE.
  HKEY key = OpenKey(section, true);
  if (!key) return FALSE;
  BOOL ok = RegDeleteValueA(key, name) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// The result of RegReadValue is ignored on purpose of the defaults: a missing or overlong value
// leaves the global as it was. Calling again picks up values changed in the registry since.
void ReadSettings(SettingsGroup group) {
  for (const Setting& s : kSettings)
    if (s.group == group) RegReadValue(g_MainSection, s.name, s.global, sizeof(DWORD));
}

BOOL IsSettingName(const char* name) {
  if (!name) return FALSE;
  for (const Setting& s : kSettings)
    if (lstrcmpiA(s.name, name) == 0) return TRUE;
  return FALSE;
}

void ReadAllSettings() {
  ReadSettings(SETTINGS_SOUND);
  ReadSettings(SETTINGS_DISPLAY);
  ReadSettings(SETTINGS_VISUAL);
}
