// Registration of every resource of the program.
#include "res/resources.h"

void Res_RegisterCursors();

void Res_RegisterAll() { Res_RegisterCursors(); }
