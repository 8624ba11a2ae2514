// A headless host and a clean window layer for each test, with helpers to record messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/win/win.h"

// Gives each test its own headless host and a reset window layer, and records what reaches the
// window procedures. Mouse and Key push events into the host, Pump retrieves and dispatches the
// resulting messages, and RecordProc notes them before the default handling; MessagesTo then
// filters that record. The record also holds messages sent directly, which the list returned by
// Pump does not.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

class WinTest : public testing::Test {
 protected:
  host::HeadlessHost host_;
  static std::vector<Seen>* log_;
  std::vector<Seen> seen_;

  void SetUp() override {
    host::SetCurrent(&host_);
    win::ResetForTests();
    log_ = &seen_;
  }
  void TearDown() override {
    win::ResetForTests();
    host::SetCurrent(nullptr);
    // The record dies with the fixture, and RecordProc skips recording while this is null.
    log_ = nullptr;
  }


 public:
  // Records every message, then hands it to the default procedure.
  static LRESULT RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (log_) log_->push_back(Seen{h, m, w, l});
    return DefWindowProcA(h, m, w, l);
  }

 protected:
  static void RegisterRecorder(const char* name, int extraBytes = 0) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = name;
    wc.cbWndExtra = extraBytes;
    // The result is not checked: a second MakeMain in one test registers the same name again.
    RegisterClassA(&wc);
  }

  HWND MakeMain(int clientW = 640, int clientH = 480) {
    RegisterRecorder("main");
    RECT r = {0, 0, clientW, clientH};
    AdjustWindowRectEx(&r, WS_CAPTION | WS_SYSMENU, FALSE, 0);
    // The adjusted rectangle starts at negative coordinates, so the outer size is a difference,
    // not just right and bottom.
    HWND h = CreateWindowExA(0, "main", "Main", WS_CAPTION | WS_SYSMENU, 100, 50,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    return h;
  }

  // Dispatches everything waiting; returns the messages retrieved, in order.
  std::vector<MSG> Pump(int maxIdle = 1) {
    std::vector<MSG> out;
    int idle = 0;
    while (idle < maxIdle) {
      MSG m;
      if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        out.push_back(m);
        TranslateMessage(&m);
        DispatchMessageA(&m);
      } else {
        ++idle;
      }
    }
    return out;
  }

  std::vector<UINT> MessagesTo(HWND h, UINT lo = 0, UINT hi = 0xFFFFFFFF) const {
    std::vector<UINT> v;
    for (const Seen& s : seen_)
      if (s.hwnd == h && s.msg >= lo && s.msg <= hi) v.push_back(s.msg);
    return v;
  }

  void Mouse(host::EventType t, int x, int y, int button = host::kLeft) {
    host::Event e;
    e.type = t;
    e.x = x;
    e.y = y;
    e.button = button;
    host_.PushEvent(e);
  }
  // The text follows as a separate event right behind the key, the way the host delivers typing.
  void Key(host::EventType t, uint32_t vk, const char* text = nullptr) {
    host::Event e;
    e.type = t;
    e.vk = vk;
    host_.PushEvent(e);
    if (text) {
      host::Event te;
      te.type = host::EventType::Text;
      snprintf(te.text, sizeof te.text, "%s", text);
      host_.PushEvent(te);
    }
  }
};
