// Registration of every resource of the program.
#include "res/resources.h"

void Res_RegisterCursors();
void Res_RegisterMenus();
void Res_RegisterDialogs();
void Res_RegisterImages();

void Res_RegisterAll() {
  Res_RegisterCursors();
  Res_RegisterMenus();
  Res_RegisterDialogs();
  Res_RegisterImages();
}
