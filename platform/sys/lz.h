// The LZ expand calls: a file opened through them reads as its expanded bytes when it is
// stored in the SZDD compressed format, and as itself otherwise. Sizes, seeks and reads are
// those of the expanded data. Safe to use from several threads (each handle from one).
#pragma once

#include <cstdint>

#include "platform/sys/types.h"

struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  CHAR szPathName[128];
};
typedef OFSTRUCT* LPOFSTRUCT;

#define OF_READ 0x0000u
#define OF_WRITE 0x0001u
#define OF_READWRITE 0x0002u
#define OF_SHARE_DENY_NONE 0x0040u

#define LZERROR_BADINHANDLE (-1)
#define LZERROR_BADOUTHANDLE (-2)
#define LZERROR_READ (-3)
#define LZERROR_WRITE (-4)
#define LZERROR_GLOBALLOC (-5)
#define LZERROR_GLOBLOCK (-6)
#define LZERROR_BADVALUE (-7)
#define LZERROR_UNKNOWNALG (-8)

// Only read access is offered. The result is a handle (0 or more) or an LZERROR_ code:
// LZERROR_BADINHANDLE when the file cannot be opened (of->nErrCode holds the last error),
// LZERROR_READ for a compressed file whose header is damaged or whose stated size cannot come
// from its data, LZERROR_UNKNOWNALG for an unknown compression mode, LZERROR_BADVALUE for a
// write request.
INT LZOpenFileA(LPCSTR name, LPOFSTRUCT of, WORD style);
// Bytes read (fewer at the end of the data), or an LZERROR_ code.
INT LZRead(INT handle, CHAR* buffer, INT count);
// The new position (0 to the expanded size; a seek past the end is refused with
// LZERROR_BADVALUE), or an LZERROR_ code. origin: 0 start, 1 current, 2 end. Seeking costs
// nothing by itself; a compressed file expands up to the position at the next read, which
// gives LZERROR_READ when the data ends before it.
LONG LZSeek(INT handle, LONG offset, INT origin);
void LZClose(INT handle);

namespace sys {

// Spacing of the kept expansion states of compressed files (256 KiB; 0 keeps none). Tests set
// a small spacing to exercise resuming; a change forgets the states kept so far.
void SetLzCheckpointInterval(uint32_t bytes);

}  // namespace sys
