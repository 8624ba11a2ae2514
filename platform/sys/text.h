// Single-byte and Shift-JIS (code page 932) text: the printf-like formatter of the system,
// the l-string calls, lead-byte tests, character stepping and CP932 <-> UTF-8 conversion.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/sys/types.h"

// Conversions: %d %i %u %x %X %s %c %%, flags '-' (left align), '0' (zero pad) and '#'
// (0x prefix), a width, a precision (at most that many bytes of a %s, at least that many
// digits of a number), the size prefix 'l' (a 32-bit value, as everywhere in this layer) and
// 'h'. A %s never ends in the middle of a double-byte character. A null %s prints "(null)".
// wvsprintfA writes at most 1024 characters and the terminator; the result is the length.
int wvsprintfA(LPSTR out, LPCSTR format, va_list args);
int wsprintfA(LPSTR out, LPCSTR format, ...);
// Bounded form: writes at most size - 1 characters and the terminator. The result is the
// length when everything fit, else -1 (the output then holds the part that fit, cut at a
// character boundary).
int wvnsprintfA(LPSTR out, int size, LPCSTR format, va_list args);
int wnsprintfA(LPSTR out, int size, LPCSTR format, ...);

// Null pointers count as empty strings.
int lstrlenA(LPCSTR s);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
// Copies at most n - 1 bytes and always terminates (for n > 0); never splits a double-byte
// character.
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int n);
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
// Byte order; -1, 0 or 1.
int lstrcmpA(LPCSTR a, LPCSTR b);
// Folds the ASCII letters A-Z only, and never the trail byte of a double-byte character.
int lstrcmpiA(LPCSTR a, LPCSTR b);

// Shift-JIS lead bytes: 0x81-0x9F and 0xE0-0xFC.
BOOL IsDBCSLeadByte(BYTE b);
// The next character (a lead byte followed by the terminator counts as one byte); at the
// terminator, the terminator itself.
LPSTR CharNextA(LPCSTR p);
// The start of the character before p, found by walking from start; start itself when p is
// at or before start.
LPSTR CharPrevA(LPCSTR start, LPCSTR p);

namespace sys {

// Byte offset of the first character that ends after `limit` bytes: the longest prefix of at
// most `limit` bytes that does not split a double-byte character.
size_t Cp932PrefixLength(const char* s, size_t length, size_t limit);
// Compares n bytes at most, folding ASCII like lstrcmpiA; -1, 0 or 1.
int Cp932CompareNoCase(const char* a, const char* b, size_t n);
// ASCII-only case folding of UTF-8 text (multi-byte sequences are never touched).
bool Utf8EqualNoCase(const std::string& a, const std::string& b);

// Whole-text conversions through iconv. False (and `out` empty) when the input holds a
// sequence that has no counterpart; nothing is replaced silently.
bool Cp932ToUtf8(const char* in, size_t length, std::string* out);
bool Utf8ToCp932(const char* in, size_t length, std::string* out);
inline bool Cp932ToUtf8(const std::string& in, std::string* out) {
  return Cp932ToUtf8(in.data(), in.size(), out);
}
inline bool Utf8ToCp932(const std::string& in, std::string* out) {
  return Utf8ToCp932(in.data(), in.size(), out);
}

}  // namespace sys
