// Registry helpers and the "Main" settings: a first run keeps every default, values written
// come back, sizes and limits behave as the callers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/settings.h"
#include "platform/sys/registry.h"
#include "testkit/testdir.h"

namespace {

namespace fs = std::filesystem;

struct Default {
  const char* name;
  DWORD* global;
  DWORD value;
};
const Default kDefaults[] = {
    {"MusicMode", &g_MusicMode, 1},       {"VoiceSkip", &g_VoiceSkip, 0},     {"SoundVolume", &g_SoundVolume, 100},
    {"MusicVolume", &g_MusicVolume, 100}, {"VoiceVolume", &g_VoiceVolume, 100}, {"FullScreen", &g_FullScreen, 1},
    {"UseHighColor", &g_UseHighColor, 1}, {"UseEmulation", &g_UseEmulation, 0}, {"NoRendering", &g_NoRendering, 0},
    {"StandFade", &g_StandFade, 1},       {"StandBlend", &g_StandBlend, 0},   {"StandAnti", &g_StandAnti, 1},
    {"VisualFade", &g_VisualFade, 1},     {"VisualBlend", &g_VisualBlend, 1}, {"WaterReflect", &g_WaterReflect, 1},
    {"WaterBump", &g_WaterBump, 1},       {"AntiAlias", &g_AntiAlias, 0},     {"FieldReso", &g_FieldReso, 2},
    {"WndColor", &g_WndColor, 0x808080},
};

class Settings : public testing::Test {
 protected:
  void SetUp() override {
    for (const Default& d : kDefaults) *d.global = d.value;
  }
};

TEST_F(Settings, FirstRunKeepsDefaultsAndTheFirstWriteCreatesTheKey) {
  ReadAllSettings();
  for (const Default& d : kDefaults) EXPECT_EQ(*d.global, d.value) << d.name;
  EXPECT_EQ(RegReadDword(g_MainSection, "SafetyQuit"), 0u);
  DWORD rect[4] = {1, 2, 3, 4};
  EXPECT_FALSE(RegReadValue(g_MainSection, "WindowRect", rect, sizeof rect));
  EXPECT_EQ(rect[0], 1u);

  EXPECT_TRUE(RegWriteDword(g_MainSection, "SafetyQuit", 1));
  EXPECT_EQ(RegReadDword(g_MainSection, "SafetyQuit"), 1u);
  EXPECT_EQ(RegReadDword("Voice", "SafetyQuit"), 0u);  // sections are separate keys
  EXPECT_EQ(RegReadDword(nullptr, "SafetyQuit"), 0u);
}

TEST_F(Settings, StoredValuesReplaceDefaultsGroupByGroup) {
  RegWriteDword(g_MainSection, "SoundVolume", 40);
  RegWriteDword(g_MainSection, "FullScreen", 0);
  RegWriteDword(g_MainSection, "AntiAlias", 1);
  RegWriteDword(g_MainSection, "WndColor", 0x123456);

  ReadSettings(SETTINGS_SOUND);
  EXPECT_EQ(g_SoundVolume, 40u);
  EXPECT_EQ(g_FullScreen, 1u);  // not read yet
  ReadSettings(SETTINGS_DISPLAY);
  EXPECT_EQ(g_FullScreen, 0u);
  ReadSettings(SETTINGS_VISUAL);
  EXPECT_EQ(g_AntiAlias, 1u);  // read as stored; the start-up forces it off itself
  EXPECT_EQ(g_WndColor, 0x123456u);
  EXPECT_EQ(g_MusicVolume, 100u);
}

TEST_F(Settings, SizesAndLimits) {
  // A text written with size 0 keeps its terminator.
  ASSERT_TRUE(RegWriteValue(nullptr, "Name", REG_SZ, "abc", 0));
  char text[8];
  std::memset(text, 'z', sizeof text);
  EXPECT_TRUE(RegReadValue(nullptr, "Name", text, 3));  // too long: not copied, still found
  EXPECT_EQ(text[0], 'z');
  EXPECT_TRUE(RegReadValue(nullptr, "Name", text, 4));
  EXPECT_STREQ(text, "abc");

  // A rectangle stored with more than 16 bytes is not used.
  BYTE big[20] = {9, 9, 9, 9};
  ASSERT_TRUE(RegWriteValue(g_MainSection, "WindowRect", REG_BINARY, big, sizeof big));
  LONG rect[4] = {0, 0, 0, 0};
  EXPECT_TRUE(RegReadValue(g_MainSection, "WindowRect", rect, sizeof rect));
  EXPECT_EQ(rect[0], 0);

  // A multi-string is measured up to its double terminator; other types need a size.
  ASSERT_TRUE(RegWriteValue(nullptr, "List", REG_MULTI_SZ, "a\0bc\0\0junk", 0));
  char list[16];
  std::memset(list, 'z', sizeof list);
  EXPECT_TRUE(RegReadValue(nullptr, "List", list, 5));
  EXPECT_EQ(list[0], 'z');
  EXPECT_TRUE(RegReadValue(nullptr, "List", list, 6));
  EXPECT_EQ(std::string(list, 7), std::string("a\0bc\0\0z", 7));

  EXPECT_TRUE(RegDeleteValue(nullptr, "List"));
  EXPECT_FALSE(RegReadValue(nullptr, "List", list, sizeof list));
  EXPECT_FALSE(RegDeleteValue(nullptr, "List"));
}

TEST_F(Settings, ScriptNamedValuesStayInsideTheStore) {
  const char* names[] = {"..\\..\\evil", "a=b\r\n[Main]", "/tmp/x", "\x82\xA0name"};
  DWORD v = 10;
  for (const char* n : names) EXPECT_TRUE(RegWriteDword(g_MainSection, n, v++)) << n;
  v = 10;
  for (const char* n : names) EXPECT_EQ(RegReadDword(g_MainSection, n), v++) << n;
  EXPECT_EQ(RegReadDword(g_MainSection, "Main"), 0u);
  // Nothing but the store's own folder appears in the config home.
  int entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(testkit::ConfigDir())) {
    ++entries;
    EXPECT_EQ(e.path().string().find("evil"), std::string::npos) << e.path();
  }
  EXPECT_GE(entries, 1);
  EXPECT_FALSE(fs::exists(testkit::TestDir() + "/evil"));
}

}  // namespace
