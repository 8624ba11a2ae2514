// Shift-JIS text helpers and the system's printf-like formatter.
#include "platform/sys/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

// Formats, copies, compares and converts text in which a character may be one byte or a lead and a
// trail byte. IsLead recognises the lead bytes of code page 932; 0xA0 to 0xDF, between its two
// ranges, are single bytes. A trail byte may also fall in those ranges, so code that must not
// split a character walks forward from a known boundary. The printf-like calls all run Format over
// a Sink, which bounds the output and records a cut, and then add the terminator.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Output with a hard capacity; remembers whether anything was dropped.
struct Sink {
  // len never exceeds cap, so the buffer needs cap + 1 bytes for the terminator that the callers
  // of Format write at out[len].
  char* out;
  size_t cap;  // characters that may be written, the terminator excluded
  size_t len = 0;
  bool cut = false;

  void Put(char c) {
    if (len < cap)
      out[len++] = c;
    else
      cut = true;
  }
  void Repeat(char c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  // Writes bytes, never leaving half of a double-byte character at the cut.
  void PutText(const char* s, size_t n) {
    if (cut) return;
    size_t room = cap - len;
    if (n > room) {
      n = sys::Cp932PrefixLength(s, n, room);
      cut = true;
    }
    std::memcpy(out + len, s, n);
    len += n;
  }
};

void Format(Sink* sink, const char* f, va_list ap) {
  if (!f) return;
  while (*f) {
    if (*f != '%') {
      sink->Put(*f++);
      continue;
    }
    ++f;
    bool left = false, zero = false, alt = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zero = true;
      else if (*f == '#')
        alt = true;
      else
        break;
    }
    int width = 0;
    while (*f >= '0' && *f <= '9') {
      // The limit stops int overflow on long digit runs: 99999 can still grow to 999999, after
      // which further digits are skipped.
      if (width < 100000) width = width * 10 + (*f - '0');
      ++f;
    }
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      while (*f >= '0' && *f <= '9') {
        if (precision < 100000) precision = precision * 10 + (*f - '0');
        ++f;
      }
    }
    while (*f == 'l' || *f == 'h') ++f;  // every integer argument is 32-bit here
    char conv = *f;
    if (!conv) break;
    ++f;
    char digits[40];
    int nd = 0;
    const char* prefix = "";
    const char* text = nullptr;
    size_t textLen = 0;
    switch (conv) {
      case '%':
        sink->Put('%');
        continue;
      case 'c': {
        digits[0] = static_cast<char>(va_arg(ap, int));
        text = digits;
        textLen = 1;
        zero = false;
        break;
      }
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (!s) s = "(null)";
        size_t n = std::strlen(s);
        if (precision >= 0 && static_cast<size_t>(precision) < n)
          n = sys::Cp932PrefixLength(s, n, static_cast<size_t>(precision));
        text = s;
        textLen = n;
        zero = false;
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        uint32_t bits = va_arg(ap, uint32_t);
        uint32_t v = bits;
        bool neg = false;
        if (conv == 'd' || conv == 'i') {
          int32_t sv = static_cast<int32_t>(bits);
          if (sv < 0) {
            neg = true;
            // Negated as unsigned, as -2147483648 has no positive int32_t: 0x80000000 stays
            // 0x80000000 and prints as 2147483648 after the minus.
            v = 0u - bits;
          }
        }
        unsigned base = (conv == 'x' || conv == 'X') ? 16 : 10;
        const char* set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char rev[16];
        int nr = 0;
        do {
          rev[nr++] = set[v % base];
          v /= base;
        } while (v);
        int minDigits = precision < 0 ? 1 : (precision > 32 ? 32 : precision);
        if (precision == 0 && bits == 0) nr = 0;
        while (nr < minDigits) rev[nr++] = '0';
        for (int i = nr - 1; i >= 0; --i) digits[nd++] = rev[i];
        if (neg)
          prefix = "-";
        else if (alt && base == 16 && bits != 0)
          prefix = conv == 'X' ? "0X" : "0x";
        // A precision turns zero padding off: "%08.3d" with 5 gives five spaces and 005.
        if (precision >= 0) zero = false;
        text = digits;
        textLen = static_cast<size_t>(nd);
        break;
      }
      default:
        sink->Put(conv);  // an unknown conversion prints itself
        continue;
    }
    int plen = static_cast<int>(std::strlen(prefix));
    int body = plen + static_cast<int>(textLen);
    int pad = width > body ? width - body : 0;
    // Spaces go before the prefix but zeros after it: "%06d" with -42 has body 3 and pad 3 and
    // gives -00042. With '-' the zero flag has no effect.
    if (!left && !zero) sink->Repeat(' ', pad);
    sink->PutText(prefix, static_cast<size_t>(plen));
    if (!left && zero) sink->Repeat('0', pad);
    sink->PutText(text, textLen);
    if (left) sink->Repeat(' ', pad);
  }
}

}  // namespace

int wvnsprintfA(LPSTR out, int size, LPCSTR format, va_list args) {
  if (!out || size <= 0) return -1;
  Sink sink{out, static_cast<size_t>(size) - 1};
  // Format consumes the copy, so the caller's args stays where it was.
  va_list ap;
  va_copy(ap, args);
  Format(&sink, format, ap);
  va_end(ap);
  out[sink.len] = '\0';
  return sink.cut ? -1 : static_cast<int>(sink.len);
}

int wnsprintfA(LPSTR out, int size, LPCSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = wvnsprintfA(out, size, format, ap);
  va_end(ap);
  return n;
}

int wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
  if (!out) return 0;
  // No size is passed in, so the buffer must hold up to 1024 characters plus the terminator. A cut
  // is not reported: the result is just the length written.
  Sink sink{out, 1024};
  va_list ap;
  va_copy(ap, args);
  Format(&sink, format, ap);
  va_end(ap);
  out[sink.len] = '\0';
  return static_cast<int>(sink.len);
}

int wsprintfA(LPSTR out, LPCSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = wvsprintfA(out, format, ap);
  va_end(ap);
  return n;
}

int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  if (!src) src = "";
  std::memmove(dst, src, std::strlen(src) + 1);
  return dst;
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int n) {
  if (!dst || n <= 0) return dst;
  if (!src) src = "";
  size_t len = std::strlen(src);
  // n includes the terminator. With n = 3 and one ASCII byte followed by a double-byte character,
  // 2 bytes of room would split it, so only 1 is kept.
  size_t keep = sys::Cp932PrefixLength(src, len, static_cast<size_t>(n) - 1);
  std::memmove(dst, src, keep);
  dst[keep] = '\0';
  return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  if (!src) return dst;
  std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
  return dst;
}

int lstrcmpA(LPCSTR a, LPCSTR b) {
  int r = std::strcmp(a ? a : "", b ? b : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int lstrcmpiA(LPCSTR a, LPCSTR b) { return sys::Cp932CompareNoCase(a ? a : "", b ? b : "", SIZE_MAX); }

BOOL IsDBCSLeadByte(BYTE b) { return IsLead(b) ? TRUE : FALSE; }

LPSTR CharNextA(LPCSTR p) {
  if (!p) return nullptr;
  if (!*p) return const_cast<LPSTR>(p);
  // A lead byte right before the terminator counts as one byte, so the walk cannot step over the
  // end.
  if (IsLead(static_cast<unsigned char>(p[0])) && p[1]) return const_cast<LPSTR>(p + 2);
  return const_cast<LPSTR>(p + 1);
}

// start must be a character boundary. Looking back from p cannot tell a trail byte from a single
// one, so the walk begins at the front: for A, 0x83, 0x5C and p = start + 3 it visits offsets 0
// and 1 and returns start + 1.
LPSTR CharPrevA(LPCSTR start, LPCSTR p) {
  if (!start || !p || p <= start) return const_cast<LPSTR>(start);
  const char* q = start;
  const char* prev = start;
  while (q < p) {
    prev = q;
    const char* next = CharNextA(q);
    if (next == q) break;  // terminator before p
    q = next;
  }
  return const_cast<LPSTR>(prev);
}

namespace sys {

// Returns the longest prefix of at most limit bytes that ends between characters. For A and two
// double-byte characters (length 5) and limit 4, i goes to 1, then 3, and the next step would
// reach 5, so the result is 3.
size_t Cp932PrefixLength(const char* s, size_t length, size_t limit) {
  if (limit >= length) return length;
  size_t i = 0;
  while (i < limit) {
    size_t step = (IsLead(static_cast<unsigned char>(s[i])) && i + 1 < length) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

int Cp932CompareNoCase(const char* a, const char* b, size_t n) {
  size_t i = 0;
  bool trail = false;  // the bytes at i are trail bytes in both texts
  while (i < n) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    // Trail bytes are compared as they are, since one can have the value of an ASCII letter: 0x83
    // 0x41 and 0x83 0x61 are different characters and must not match.
    unsigned char fa = trail ? ca : FoldAscii(ca);
    unsigned char fb = trail ? cb : FoldAscii(cb);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (!ca) return 0;
    // Equal bytes: both texts are at the same character boundary, so one flag serves both.
    trail = !trail && IsLead(ca);
    ++i;
  }
  return 0;
}

bool Utf8EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

namespace {

// One converter per direction and thread: iconv descriptors keep state and are not shared.
struct Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) { cd = iconv_open(to, from); }
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

bool Convert(Converter& c, const char* in, size_t length, std::string* out) {
  // Cleared first, so a failure leaves out empty; in must therefore not point into *out.
  out->clear();
  if (c.cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Resets the state an earlier failed conversion may have left in this thread's converter.
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  std::string result;
  // Enough for a one-byte half-width katakana becoming three bytes of UTF-8; if the space still
  // runs out, E2BIG below doubles it.
  result.resize(length * 3 + 8);
  char* src = const_cast<char*>(in);
  size_t srcLeft = length;
  size_t used = 0;
  while (srcLeft > 0) {
    // Recomputed each round because resize may move the buffer; src and srcLeft carry on where
    // iconv stopped.
    char* dst = result.data() + used;
    size_t dstLeft = result.size() - used;
    size_t r = iconv(c.cd, &src, &srcLeft, &dst, &dstLeft);
    used = result.size() - dstLeft;
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        result.resize(result.size() * 2);
        continue;
      }
      return false;  // EILSEQ or EINVAL: no counterpart, or a cut character
    }
    if (r != 0) return false;  // a character was replaced: not an exact conversion
  }
  result.resize(used);
  *out = std::move(result);
  return true;
}

}  // namespace

bool Cp932ToUtf8(const char* in, size_t length, std::string* out) {
  thread_local Converter c("UTF-8", "CP932");
  return Convert(c, in, length, out);
}

bool Utf8ToCp932(const char* in, size_t length, std::string* out) {
  thread_local Converter c("CP932", "UTF-8");
  return Convert(c, in, length, out);
}

}  // namespace sys
