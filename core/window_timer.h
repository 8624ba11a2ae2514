// A window timer as an object: it keeps its window, id, period and procedure and restarts the
// system timer whenever one of them changes while it runs.
#pragma once

#include "core/object.h"
#include "platform/win/win.h"

class WindowTimer : public IObject {
 public:
  WindowTimer() = default;
  ~WindowTimer() override { Close(); }

  BOOL Free() override;   // stops the timer
  BOOL Reset() override;  // window, id, period and procedure back to 0

  // Runs when on, the period is not 0 and either a window with an id or a procedure without a
  // window is set. The result is whether the timer runs.
  BOOL Enable(BOOL on);
  BOOL IsRunning() const { return handle_ != 0; }
  void Restart();
  void SetWindow(HWND window);
  void SetId(UINT_PTR id);
  void SetProc(TIMERPROC proc);
  void SetPeriod(UINT ms);

 private:
  HWND window_ = nullptr;
  UINT_PTR id_ = 0;
  UINT period_ = 0;
  TIMERPROC proc_ = nullptr;
  UINT_PTR handle_ = 0;  // the running timer, 0 when stopped
};
