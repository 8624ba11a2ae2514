// Window texts: the default text messages and CP932 <-> UTF-8 for the host's titles and input.
#include <iconv.h>

#include <cstring>

#include "platform/win/internal.h"

namespace win {

namespace {

// Converts in pieces of up to 256 bytes. Null or empty input, or a pair of encodings that iconv
// cannot open, gives an empty string.
std::string Convert(const char* to, const char* from, const char* in) {
  std::string out;
  if (!in || !*in) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return out;
  size_t inLeft = std::strlen(in);
  char* src = const_cast<char*>(in);
  char buf[256];
  while (inLeft > 0) {
    char* dst = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
    out.append(buf, (size_t)(dst - buf));
    if (r == (size_t)-1) {
      // E2BIG only means that buf is full. Its bytes are already appended and iconv has moved src
      // on, so the next round resumes there.
      if (errno == E2BIG) continue;
      // A character without a counterpart is skipped, never a reason to lose the rest.
      ++src;
      // Must stay in step with src. One byte goes per round, so a three-byte UTF-8 character
      // without a counterpart takes three rounds.
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToCp932Lossy(const char* utf8) { return Convert("CP932", "UTF-8", utf8); }
std::string Cp932ToUtf8Lossy(const char* cp932) { return Convert("UTF-8", "CP932", cp932); }

// The caller must look at *handled, since 0 is also a valid result, as for WM_SETFONT or an empty
// text.
LRESULT DefaultTextMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_SETTEXT: {
      const char* t = (const char*)lParam;
      w->text = t ? t : "";
      if (w == g_main)
        if (host::Host* h = Host()) h->SetTitle(Cp932ToUtf8Lossy(w->text.c_str()).c_str());
      if (!w->parent) w->needFrame = true;
      InvalidateRect(w->handle, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* out = (char*)lParam;
      int size = (int)wParam;
      if (!out || size <= 0) return 0;
      // The size counts the terminator: with "Hello" and size 5, "Hell" is copied and 4 returned.
      size_t n = std::min(w->text.size(), (size_t)size - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
      return (LRESULT)w->text.size();
    case WM_SETFONT:
      w->font = (HFONT)wParam;
      return 0;
    case WM_GETFONT:
      return (LRESULT)w->font;
  }
  *handled = false;
  return 0;
}

}  // namespace win
