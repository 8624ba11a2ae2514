// The main window of the viewer programs: a captioned window with a 640 x 480 client area whose
// closing ends the message loop.
#pragma once

#include "platform/win/win.h"

namespace testkit {

// Registers the class, creates and shows the window and stores it as g_hWndMain; null on failure.
HWND OpenViewerWindow(const char* className, const char* title);

}  // namespace testkit
