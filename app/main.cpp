// Process entry of the quillon executable: the program's resources, then WinMain.
#include "app/app.h"
#include "res/resources.h"

int main(int argc, char** argv) {
  g_Argc = argc;
  g_Argv = argv;
  Res_RegisterAll();
  if (int code = Main_CheckFolders()) return code;
  return WinMain(reinterpret_cast<HINSTANCE>(1), nullptr, nullptr, SW_SHOWNORMAL);
}
