// The formatter, the l-string calls and the Shift-JIS helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sys/text.h"

namespace {

std::string Fmt(const char* format, ...) {
  char out[1100];
  std::memset(out, 'Z', sizeof out);
  va_list ap;
  va_start(ap, format);
  int n = wvsprintfA(out, format, ap);
  va_end(ap);
  EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
  return out;
}

}  // namespace

TEST(Format, Conversions) {
  EXPECT_EQ(Fmt("%s\\%s", "C:\\game", "qlon.log"), "C:\\game\\qlon.log");
  EXPECT_EQ(Fmt("game%02d.dat", 1), "game01.dat");
  EXPECT_EQ(Fmt("music\\bgm%02da.wav", 123), "music\\bgm123a.wav");
  EXPECT_EQ(Fmt("%d|%i|%u", -5, 7, 4000000000u), "-5|7|4000000000");
  EXPECT_EQ(Fmt("%d", static_cast<int>(0x80000000u)), "-2147483648");
  EXPECT_EQ(Fmt("%x %X %08X %#x", 0xbeefu, 0xbeefu, 0x1c2u, 255u), "beef BEEF 000001C2 0xff");
  EXPECT_EQ(Fmt("%ld %lu %lx", -1, 0xFFFFFFFFu, 16u), "-1 4294967295 10");
  EXPECT_EQ(Fmt("[%5d][%-5d][%05d][%-05d]", 42, 42, -42, 42), "[   42][42   ][-0042][42   ]");
  EXPECT_EQ(Fmt("[%.3d][%6.3d][%.0d]", 7, -7, 0), "[007][  -007][]");
  EXPECT_EQ(Fmt("[%c][%3c][%-3c]", 'a', 'b', 'c'), "[a][  b][c  ]");
  EXPECT_EQ(Fmt("[%8s][%-8s][%.2s][%5.1s]", "abc", "abc", "abc", "abc"),
            "[     abc][abc     ][ab][    a]");
  EXPECT_EQ(Fmt("%s|%5s", static_cast<const char*>(nullptr), ""), "(null)|     ");
  EXPECT_EQ(Fmt("100%% %q %"), "100% q ");
  EXPECT_EQ(Fmt("%d.%02dMHz", 2394, 5), "2394.05MHz");
  // A precision never cuts a double-byte character in half.
  EXPECT_EQ(Fmt("[%.3s]", "a\x95\x5C" "b"), "[a\x95\x5C]");
  EXPECT_EQ(Fmt("[%.2s]", "a\x95\x5C" "b"), "[a]");
}

TEST(Format, OutputIsBounded) {
  std::string big(2000, 'x');
  EXPECT_EQ(Fmt("%s", big.c_str()).size(), 1024u);

  char out[8];
  EXPECT_EQ(wnsprintfA(out, sizeof out, "%s", "abcdefg"), 7);
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_EQ(wnsprintfA(out, sizeof out, "%s", "abcdefgh"), -1);
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_EQ(wnsprintfA(out, sizeof out, "%05d%s", 12, "xyz"), -1);
  EXPECT_STREQ(out, "00012xy");
  // The cut falls before a double-byte character that does not fit whole.
  EXPECT_EQ(wnsprintfA(out, sizeof out, "abcdef%s", "\x83\x5C"), -1);
  EXPECT_STREQ(out, "abcdef");
  EXPECT_EQ(wnsprintfA(out, 1, "%d", 5), -1);
  EXPECT_STREQ(out, "");
}

TEST(Strings, LstrCalls) {
  char buf[16];
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("abc"), 3);
  lstrcpyA(buf, "ab");
  lstrcatA(buf, "cd");
  EXPECT_STREQ(buf, "abcd");
  lstrcpynA(buf, "abcdef", 4);
  EXPECT_STREQ(buf, "abc");
  lstrcpynA(buf, "ab\x83\x5C", 4);  // three bytes fit, but not the whole second character
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(lstrcmpA("a", "b"), -1);
  EXPECT_EQ(lstrcmpA("b", "a"), 1);
  EXPECT_EQ(lstrcmpA("\x90", "a"), 1);  // bytes compare unsigned
}

TEST(Strings, LstrcmpiFoldsAsciiOnlyAndNeverATrailByte) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"Script\\Start.SCR", "script\\start.scr", 0},
      {"abc", "ABD", -1},
      {"abd", "ABC", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      // 0x83 0x41 and 0x83 0x61 are different characters: their trail bytes are not folded.
      {"\x83\x41", "\x83\x61", -1},
      {"\x83\x61", "\x83\x41", 1},
      // After a whole double-byte character, ASCII folds again.
      {"\x83\x41Z", "\x83\x41z", 0},
      // Full-width letters are not folded.
      {"\x82\x60", "\x82\x81", -1},
      // Non-ASCII single bytes (half-width katakana) compare as they are.
      {"\xB1", "\xB2", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(Strings, LeadBytesAndCharacterWalks) {
  struct Lead {
    int byte;
    bool lead;
  } leads[] = {{0x40, false}, {0x5C, false}, {0x80, false}, {0x81, true}, {0x9F, true},
               {0xA0, false}, {0xDF, false}, {0xE0, true},  {0xFC, true}, {0xFD, false}};
  for (const Lead& l : leads) EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(l.byte)) != 0, l.lead) << l.byte;

  // "C:\" + U+8868 (0x95 0x5C) + "\" + "a": walking back from the end finds whole characters.
  const char* s = "C:\\\x95\x5C\\a";
  const char* end = s + std::strlen(s);
  std::vector<long> back;
  for (const char* p = end; p > s; p = CharPrevA(s, p)) back.push_back(p - s);
  EXPECT_EQ(back, (std::vector<long>{7, 6, 5, 3, 2, 1}));
  EXPECT_EQ(CharPrevA(s, s), s);
  // The last backslash that is a separator, found the way a folder name is cut.
  const char* p = end;
  while (p > s && *(p = CharPrevA(s, p)) != '\\') {
  }
  EXPECT_EQ(p - s, 5);

  std::vector<long> fwd;
  for (const char* q = s; *q; q = CharNextA(q)) fwd.push_back(q - s);
  EXPECT_EQ(fwd, (std::vector<long>{0, 1, 2, 3, 5, 6}));
  // A lead byte at the end of the text is one character; the terminator stays put.
  const char* cut = "a\x95";
  EXPECT_EQ(CharNextA(cut + 1), cut + 2);
  EXPECT_EQ(CharNextA(cut + 2), cut + 2);
  EXPECT_EQ(CharPrevA(cut, cut + 2), cut + 1);
}

TEST(Strings, Cp932Utf8Conversion) {
  struct Case {
    const char* sjis;
    const char* utf8;
  } cases[] = {
      {"abc", "abc"},
      {"\x95\x5C", "\xE8\xA1\xA8"},
      {"\x83\x5C\x83\x74\x83\x67", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"},
      {"\xB1", "\xEF\xBD\xB1"},  // half-width katakana
      {"\x87\x54", "\xE2\x85\xA0"},  // a code page 932 extension: Roman numeral one
  };
  for (const Case& c : cases) {
    std::string u, s;
    ASSERT_TRUE(sys::Cp932ToUtf8(c.sjis, &u)) << c.utf8;
    EXPECT_EQ(u, c.utf8);
    ASSERT_TRUE(sys::Utf8ToCp932(c.utf8, &s));
    EXPECT_EQ(s, c.sjis);
  }
  std::string out = "x";
  EXPECT_FALSE(sys::Cp932ToUtf8(std::string("\x95"), &out));  // cut character
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(sys::Utf8ToCp932(std::string("\xF0\x9F\x98\x80"), &out));  // no CP932 form
  EXPECT_FALSE(sys::Utf8ToCp932(std::string("\xC3"), &out));  // broken UTF-8
}
