// LZ expand calls (filled in below).
#include "platform/sys/lz.h"

INT LZOpenFileA(LPCSTR, LPOFSTRUCT, WORD) { return LZERROR_BADINHANDLE; }
INT LZRead(INT, CHAR*, INT) { return LZERROR_BADINHANDLE; }
LONG LZSeek(INT, LONG, INT) { return LZERROR_BADINHANDLE; }
void LZClose(INT) {}
