// The battle harness with the player's hands: host input pumped through the message queue,
// keys and buttons held for GetAsyncKeyState, and the menu sounds told apart by their lengths.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "battle/command.h"
#include "media/sound.h"
#include "testkit/battle_driver.h"
#include "testkit/game_files.h"
#include "testkit/menu_art.h"
#include "testkit/wav.h"
#include "tests/battle/battle_game_fixture.h"

class BattleInputTest : public BattleGameTest {
 protected:
  void TearDown() override {
    BattleGameTest::TearDown();
    DS_Term();
  }
  // The menu sounds written and DirectSound opened over the test window.
  void WithSounds() {
    ASSERT_TRUE(testkit::WriteMenuSounds());
    ASSERT_NE(DS_Init(window_, nullptr), nullptr);
  }
  // Race 1's voices of these kinds ("a%02d"), each of its own length.
  static void WithVoices(const std::vector<int>& kinds) {
    for (int kind : kinds) {
      const std::string name = VoiceName(kind);
      ASSERT_TRUE(testkit::PutGameFile("sound/" + name + ".wav",
                                       testkit::WavBytes(testkit::RampSamples(VoiceFrames(name), 1, 9), 1, 44100)));
    }
  }
  static std::string VoiceName(int kind) {
    char name[8];
    std::snprintf(name, sizeof name, "a%02d", kind);
    return name;
  }
  static int VoiceFrames(const std::string& name) {
    return name.size() == 3 && name[0] == 'a' ? 1000 + 10 * std::atoi(name.c_str() + 1) : 0;
  }
  void Pump() { testkit::PumpGameMessages(); }
  // The topmost command window's rows as "text:value" with a "-" for a disabled row.
  static std::string Rows() {
    std::string s;
    for (const testkit::CommandRow& r : testkit::CommandWindowRows(testkit::TopCommandWindow()))
      s += (s.empty() ? "" : " ") + r.text + ":" + std::to_string(r.value) + (r.enabled ? "" : "-");
    return s;
  }
  static std::string Caption() {
    ICommandGadget* w = testkit::TopCommandWindow();
    return w && w->GetCaption() ? w->GetCaption() : "";
  }
  // Clicks the row and lets a frame pass, so killed windows leave the list.
  bool Click(long value) {
    const bool ok = testkit::ClickCommandRow(&host_, value);
    Frame();
    return ok;
  }
  // Moves the pointer over the row of the topmost window, as a player reading the notes does.
  void Hover(long value) {
    int x, y;
    ASSERT_TRUE(testkit::CommandRowPoint(testkit::TopCommandWindow(), value, &x, &y));
    host::Event e;
    e.type = host::EventType::MouseMove;
    e.x = x;
    e.y = y;
    host_.PushEvent(e);
    Pump();
    Frame();
  }
  void Cancel() {
    testkit::CancelCommandWindow(&host_);
    Frame();
  }
  void Key(bool down, uint32_t vk) {
    host::Event e;
    e.type = down ? host::EventType::KeyDown : host::EventType::KeyUp;
    e.vk = vk;
    host_.PushEvent(e);
    Pump();
  }
  void Button(bool down, int button, int x = 10, int y = 10) {
    host::Event e;
    e.type = down ? host::EventType::MouseDown : host::EventType::MouseUp;
    e.button = button;
    e.x = x;
    e.y = y;
    host_.PushEvent(e);
    Pump();
  }
  // Types the word as character messages, as the main window's typed-word buffer hears them.
  void Type(const std::string& word) {
    for (char c : word) {
      host::Event e;
      e.type = host::EventType::KeyDown;
      e.vk = (uint32_t)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      e.text[0] = c;
      host_.PushEvent(e);
      e.type = host::EventType::KeyUp;
      e.text[0] = 0;
      host_.PushEvent(e);
    }
    Pump();
  }
  // The menu sounds and race 1's voices playing now.
  static std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (const SoundSlot& s : g_SoundSlots) {
      if (!s.buffer) continue;
      DSBCAPS caps = {};
      caps.dwSize = sizeof caps;
      s.buffer->GetCaps(&caps);
      for (const char* n : {"se001", "se002", "se003", "se810"})
        if (caps.dwBufferBytes == (DWORD)testkit::MenuSoundFrames(n) * 2) out.push_back(n);
      const int kind = ((int)caps.dwBufferBytes / 2 - 1000) / 10;
      if (kind > 0 && kind < 100 && caps.dwBufferBytes == (DWORD)VoiceFrames(VoiceName(kind)) * 2)
        out.push_back(VoiceName(kind));
    }
    return out;
  }
  static void ClearSounds() {
    for (SoundSlot& s : g_SoundSlots)
      if (s.buffer) DS_StopFile(s.buffer);
  }
  static bool Played(const char* name) {
    const std::vector<std::string> s = Sounds();
    return std::find(s.begin(), s.end(), name) != s.end();
  }
};
