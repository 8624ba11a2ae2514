// The display set-up that tests of the drawing layers share: the headless host made current at a
// desktop depth, the window layer, file state and log started afresh, and a shown main window
// whose client area is 640 x 480.
#pragma once

#include "platform/host/headless.h"
#include "platform/sys/types.h"

namespace testkit {

// `framed` gives the window a caption (placed at 100, 50); otherwise it is a bare popup at 0, 0.
HWND OpenTestWindow(host::HeadlessHost* host, int desktopBits, bool framed = false);
// Forgets every window and the host (the counterpart of OpenTestWindow for TearDown).
void CloseTestWindow();

}  // namespace testkit
