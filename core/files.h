// Data-file paths, file loading through the LZ expand calls and the numbered archives
// game%02d.dat, and whole-file writes.
#pragma once

#include <string>

#include "platform/sys/types.h"

enum PathKind {
  PATH_ROOT = 0,       // "%s" (data root fall-back)
  PATH_ARCHIVE = 1,    // "game%02d.dat" (data root fall-back)
  PATH_DATA = 2,       // "data\%s"
  PATH_SPRITE = 3,     // "sprite\%s"
  PATH_BMP = 4,        // "bmp\%s.bmp"
  PATH_SCRIPT = 5,     // "script\%s.scr"
  PATH_MUSIC = 6,      // "music\bgm%02da.wav" (data root fall-back)
  PATH_SOUND = 7,      // "sound\%s.wav"
  PATH_MOVIE = 8,      // "movie\%s.avi" (data root fall-back)
  PATH_SAVE = 9,       // "save\save%02d.dat" (data root fall-back)
  PATH_ANTIALIAS = 10, // "bmp\%s.ant"
  PATH_VOICE = 11,     // "voice\%s.mp3"
  PATH_MAP = 12,       // "map\%s.map"
  PATH_TEXTURE = 13,   // "texture\%s"
  PATH_MODEL = 14,     // "model\%s"
  PATH_VOICE2 = 15,    // "voice\%s.mp3"
  PATH_KIND_COUNT = 16,
};

// The full path of a data file of the kind, in a ring of 32 buffers per thread: valid until
// that thread's 32nd further call. Never null. "" for a name that is absolute or leaves its
// folder (logged), for a path longer than 259 characters, and for a flagged kind whose file is
// missing while the data root is empty. A name argument of a "%s" kind is a string, a number
// argument an int.
const char* ResolvePath(int kind, ...);
// The same path below the program folder alone, for files the game writes (saves, the gallery
// file): a missing file is never looked for below the data root, which may be read-only.
const char* ResolveWritePath(int kind, ...);
// A path with a drive ("X:...") unchanged, any other as program folder + "\" + path, in dest
// (260 characters); dest holds "" when the result would not fit. Returns dest.
char* MakeExePath(char* dest, const char* path);
// The data root, a folder ending in a backslash (added when missing); null or "" leaves none.
void SetDataRoot(const char* root);
// The program folder without a trailing backslash.
const char* GetExeDir();

// The whole file (limit 0 or below) or at most its first `limit` bytes in a zero-filled block of
// `limit` bytes; from disk, or for a missing file below the program folder from the archives.
// Free with LocalFree. *sizeOut receives the bytes read. Null when missing or short.
BYTE* LoadFile(const char* path, DWORD* sizeOut, int32_t limit);
// The whole file through LoadFile as text, ending at its first zero byte; "" when it cannot be
// loaded (or the path is empty).
std::string LoadTextFile(const char* path);
BOOL FileExists(const char* path);
// Reads the directories of game00.dat, game01.dat, ... up to the first that does not open;
// damaged archives are logged and skipped. Returns 0 only when memory runs out.
BOOL LoadArchiveDirectory();
// Writes a temporary file beside the target, flushes it and renames it over the target, so a
// failed write leaves the old file whole. 1 only when every byte was written.
BOOL WriteWholeFile(const char* path, const void* data, DWORD size);

// Forgets the program folder, data root and archive directory (a test's fresh program folder).
void ResetFileState();
