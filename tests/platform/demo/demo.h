// A small program of the window layer: a main window with a menu bar and Japanese text, a
// modal dialog holding every control kind, and a message box, run by its message loop.
#pragma once

#include <string>

namespace demo {

// Registers the resources and creates the main window; false when that failed.
bool Start();
// The message loop until WM_QUIT (its exit code), or -1 when GetMessage fails.
int Run();
// Shift-JIS of a UTF-8 text.
std::string Sjis(const char* utf8);

// What the run saw, for the test to check.
struct Results {
  int dialogResult = -100;
  int boxResult = -100;
  int trackEnd = 0;       // TB_ENDTRACK notifications
  int lastTrackPos = -1;
  bool checked = false;
  std::string editedLabel;
  int menuCommands = 0;
};
Results& Seen();

}  // namespace demo
