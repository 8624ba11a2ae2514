// Process entry of the quillon executable. For now it writes the start of the log (the system
// report and the version line) and ends; the start-up grows here.
#include "core/log.h"

int main(int, char**) {
  CollectSystemInfo();
  WriteLog("Version: %s %d.%02d", "qlon", 1, 51);
  return 0;
}
