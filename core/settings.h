// Registry helpers for the values under HKEY_CURRENT_USER "Software\Tessaly\Quillon+" and the
// settings of the section "Main", each in a global that holds its default until read.
#pragma once

#include "platform/sys/types.h"

extern const char* const g_MakerName;    // "Tessaly"
extern const char* const g_ProductName;  // "Quillon+"
extern const char* const g_MainSection;  // "Main"

// 1 when the key opened and the value exists. At most `limit` bytes are copied; a longer value
// is not copied at all (the destination keeps its contents) and the result is still 1. A null
// or empty section means the product's key itself.
BOOL RegReadValue(const char* section, const char* name, void* dest, DWORD limit);
// The value, 0 when it cannot be read.
DWORD RegReadDword(const char* section, const char* name);
// Creates the key when missing. A size of 0 is taken from the type: REG_SZ its length plus 1,
// REG_DWORD 4, REG_MULTI_SZ up to and including the first two zero bytes, others 0.
BOOL RegWriteValue(const char* section, const char* name, DWORD type, const void* data, DWORD size);
BOOL RegWriteDword(const char* section, const char* name, DWORD value);
BOOL RegDeleteValue(const char* section, const char* name);

extern DWORD g_MusicMode;     // 1 streamed WAV, 2 CD audio
extern DWORD g_VoiceSkip;
extern DWORD g_SoundVolume;   // 0 .. 100
extern DWORD g_MusicVolume;
extern DWORD g_VoiceVolume;
extern DWORD g_FullScreen;
extern DWORD g_UseHighColor;
extern DWORD g_UseEmulation;
extern DWORD g_NoRendering;
extern DWORD g_StandFade;
extern DWORD g_StandBlend;
extern DWORD g_StandAnti;
extern DWORD g_VisualFade;
extern DWORD g_VisualBlend;
extern DWORD g_WaterReflect;
extern DWORD g_WaterBump;
extern DWORD g_AntiAlias;
extern DWORD g_FieldReso;
extern DWORD g_WndColor;      // COLORREF

// The groups the start-up reads at its own points; a missing value keeps the global as it is.
enum SettingsGroup {
  SETTINGS_SOUND,    // MusicMode, VoiceSkip, SoundVolume, MusicVolume, VoiceVolume
  SETTINGS_DISPLAY,  // FullScreen, UseHighColor, UseEmulation, NoRendering
  SETTINGS_VISUAL,   // StandFade .. WndColor
};
void ReadSettings(SettingsGroup group);
// Whether the name is one of the settings above (ignoring case).
BOOL IsSettingName(const char* name);
// Every "Main" setting, in the start-up's order.
void ReadAllSettings();
