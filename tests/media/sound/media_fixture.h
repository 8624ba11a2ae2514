// A headless host, a clean window layer and file state, a main window for the timers, and
// helpers to write fixtures into the program folder and to read the log.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"

class MediaTest : public testing::Test {
 protected:
  host::HeadlessHost host_;
  HWND main_ = nullptr;

  void SetUp() override {
    host::SetCurrent(&host_);
    win::ResetForTests();
    ResetFileState();
    RestartLog();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "testmain";
    RegisterClassA(&wc);
    main_ = CreateWindowExA(0, "testmain", "Main", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    win::ResetForTests();
    ResetFileState();
    host::SetCurrent(nullptr);
  }

  // Dispatches every message waiting (timers included).
  void Pump() {
    MSG m;
    for (int guard = 0; guard < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) DispatchMessageA(&m);
  }
  // Advances the clock in steps, dispatching what falls due after each.
  void Run(uint32_t ms, uint32_t step = 10) {
    for (uint32_t t = 0; t < ms; t += step) {
      host_.AdvanceClock(step);
      Pump();
    }
  }

  static std::string Game(const std::string& rel) { return testkit::GameDir() + "/" + rel; }
  static void Write(const std::string& rel, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(testkit::WriteMediaFile(Game(rel), bytes)) << rel;
  }
  static std::string LogText() { return testkit::ReadLog(); }
  // Recorded stereo frames from `from` on, as left samples.
  std::vector<int16_t> Left(size_t from = 0) {
    auto& a = host_.RecordedAudio();
    std::vector<int16_t> l;
    for (size_t i = from * 2; i < a.size(); i += 2) l.push_back(a[i]);
    return l;
  }
};
