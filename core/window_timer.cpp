// WindowTimer over SetTimer and KillTimer.
#include "core/window_timer.h"

BOOL WindowTimer::Free() {
  // The timer stops first, while window_ still holds the window it was started with, which
  // KillTimer needs.
  Enable(FALSE);
  return IObject::Free();
}

BOOL WindowTimer::Reset() {
  window_ = nullptr;
  id_ = 0;
  period_ = 0;
  proc_ = nullptr;
  return IObject::Reset();
}

BOOL WindowTimer::Enable(BOOL on) {
  if (!on) {
    // A failed KillTimer keeps the handle, so the timer still counts as running.
    if (handle_ && KillTimer(window_, handle_)) handle_ = 0;
  } else if (!handle_ && period_ != 0 && ((window_ && id_) || (!window_ && proc_))) {
    handle_ = SetTimer(window_, id_, period_, proc_);
  }
  return IsRunning();
}

void WindowTimer::Restart() {
  // A stopped timer stays stopped, so the setters may come in whatever order before Enable(TRUE).
  if (!IsRunning()) return;
  Enable(FALSE);
  Enable(TRUE);
}

void WindowTimer::SetWindow(HWND window) {
  if (window == window_) return;
  BOOL was = IsRunning();
  // Must come before window_ changes: KillTimer takes the old window.
  Enable(FALSE);
  window_ = window;
  if (was) Enable(TRUE);
}

void WindowTimer::SetId(UINT_PTR id) {
  if (id == id_) return;
  id_ = id;
  Restart();  // the running timer is stopped by its handle, so the old id is not needed
}

void WindowTimer::SetProc(TIMERPROC proc) {
  if (proc == proc_) return;
  proc_ = proc;
  Restart();
}

void WindowTimer::SetPeriod(UINT ms) {
  if (ms == period_) return;
  period_ = ms;
  Restart();
}
