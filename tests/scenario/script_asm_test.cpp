// The script assembler and disassembler: the bytes of every operand shape, Shift-JIS text, each
// refusal naming its line, the hostile directives, the disassembly of hand-made bytes and the
// round trip.
#include <gtest/gtest.h>

#include "testkit/script_asm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The code after an empty directory ("BSF1" and its end byte).
Bytes Code(const std::string& source) {
  Bytes b;
  std::string error;
  EXPECT_TRUE(testkit::AssembleScript(source, &b, &error)) << error;
  // A failed assembly can leave fewer than five bytes. Returning an empty result then keeps
  // b.begin() + 5 inside the vector.
  if (b.size() < 5) return {};
  return Bytes(b.begin() + 5, b.end());
}

// The expected code leaves out the directory, since Code() strips it before the comparison.
struct ShapeCase {
  const char* source;
  Bytes code;
};

TEST(ScriptAssembler, EachOperandShapeHasItsBytes) {
  // Codes and plain numbers are 16-bit words, low byte first: "Wait 5" is 0A 00 05 00. A
  // sub-command is a zero word, its own code word, then 32-bit numbers, so -500 is 0xFFFFFE0C and
  // is stored as 0C FE FF FF. As a word, -1 has the same bytes as 65535. A leading + or * in a
  // Background name, or 4 as Transition's first number, brings in further 32-bit operands. Choice
  // stores how many strings follow, and .count replaces that number without adding strings.
  const ShapeCase cases[] = {
      {"Yield", {0x29, 0}},
      {"Wait 5", {0x0A, 0, 5, 0}},
      {"SetVar Money, -1", {0x13, 0, 6, 0, 0xFF, 0xFF}},
      {"SetVar 0 65535", {0x13, 0, 0, 0, 0xFF, 0xFF}},
      {"SetVar select -32768", {0x13, 0, 7, 0, 0x00, 0x80}},
      {"Goto \"a\"", {0x0C, 0, 'a', 0}},
      {"Call \"f\" \"l\"", {0x11, 0, 'f', 0, 'l', 0}},
      {"Background \"bg\"", {0x04, 0, 'b', 'g', 0}},
      {"Background \"+o\" 1 -2", {0x04, 0, '+', 'o', 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"Background \"*o\" 0x10 2", {0x04, 0, '*', 'o', 0, 0x10, 0, 0, 0, 2, 0, 0, 0}},
      {"Transition 3 2", {0x1B, 0, 3, 0, 2, 0}},
      {"Transition 4 2 1", {0x1B, 0, 4, 0, 2, 0, 1, 0, 0, 0}},
      {"Choice \"a\" \"b\"", {0x12, 0, 2, 0, 'a', 0, 'b', 0}},
      {"Switch \"*\"", {0x19, 0, 1, 0, '*', 0}},
      {"Movie \"m\" 3 1", {0x27, 0, 'm', 0, 3, 0, 1, 0}},
      {"RegSave \"k\" Time", {0x23, 0, 'k', 0, 15, 0}},
      {"sys.AddMoney -500", {0, 0, 0x2A, 0, 0x0C, 0xFE, 0xFF, 0xFF}},
      {"sys.EnableMenu 1 1", {0, 0, 0x08, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"sys.TownMapSymbol 1 2 3 \"n\"", {0, 0, 0x0B, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'n', 0}},
      {"sys 0x06", {0, 0, 6, 0}},
      {"SYS 0x41", {0, 0, 0x41, 0}},
      {"sys 0x2A 7", {0, 0, 0x2A, 0, 7, 0, 0, 0}},
      {"sys.AddMoney 4294967295", {0, 0, 0x2A, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"\"Hi\"", {'H', 'i', 0}},
      {"\"\\\"\\\\\\x01\"", {'"', '\\', 1, 0}},
      {"\"0\"", {'0', 0}},
      {".bytes 1 0xFF\n.open \"ab\"", {1, 0xFF, 'a', 'b'}},
      {".count 9\nChoice \"a\"", {0x12, 0, 9, 0, 'a', 0}},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(Code(c.source), c.code) << c.source;
}

TEST(ScriptAssembler, TextBecomesShiftJis) {
  // The three characters take two bytes each, 8A BF, 8E 9A and 81 42, before the closing zero.
  EXPECT_EQ(Code("\"漢字。\""), (Bytes{0x8A, 0xBF, 0x8E, 0x9A, 0x81, 0x42, 0}));
  // Half-width katakana is a single byte in Shift-JIS, and the text after the semicolon adds
  // nothing to the output.
  EXPECT_EQ(Code("Speaker \"ｱ\"  ; half-width"), (Bytes{0x02, 0, 0xB1, 0}));
  std::string error;
  Bytes b;
  EXPECT_FALSE(testkit::AssembleScript("Yield\n\"\xF0\x9F\x98\x80\"\n", &b, &error));  // an emoji
  // Searching backwards from position 0 can match only at the very front, so this checks the
  // prefix.
  EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

TEST(ScriptAssembler, LabelsMakeTheDirectoryInTheirOrder) {
  Bytes b;
  std::string error;
  ASSERT_TRUE(testkit::AssembleScript("a:\nb: Yield\n.label c 7\nd:\n", &b, &error)) << error;
  // Offsets count from the start of the file. The magic takes 4 bytes, the four entries 6 each and
  // the end byte 1, so code starts at 4 + 24 + 1 = 29. Both a and b point there, and d follows the
  // two-byte Yield at 31. The 7 given to c is written as it stands.
  const Bytes expect = {'B', 'S', 'F', '1', 'a', 0, 29, 0, 0, 0, 'b', 0, 29, 0, 0, 0, 'c', 0, 7, 0, 0, 0,
                        'd', 0, 31, 0, 0, 0, 0, 0x29, 0};
  EXPECT_EQ(b, Bytes(expect.begin(), expect.end()));
  // .nodirend drops the end byte, so the output stops after the last offset. .label may repeat a
  // name, unlike labels written with a colon, and both entries are kept.
  ASSERT_TRUE(testkit::AssembleScript(".magic \"BSF0\"\n.nodirend\n.label x 1\n.label x 2\n", &b, &error));
  EXPECT_EQ(b, (Bytes{'B', 'S', 'F', '0', 'x', 0, 1, 0, 0, 0, 'x', 0, 2, 0, 0, 0}));
}

TEST(ScriptAssembler, RefusalsNameTheirLine) {
  // "a: A:" is a duplicate because label names are compared without regard to case. "/" is refused
  // because its bytes 2F 00 form a command word, whereas "0", 30 00, is accepted as text above.
  // The Background and Transition cases show that the operand count depends on the first operand.
  const struct {
    const char* source;
    const char* why;
  } cases[] = {
      {"a: A:", "duplicate label"},
      {"\"\"", "read as a command"},
      {"\"/\"", "read as a command"},
      {"\"\\x00\"", "read as a command"},
      {"Wait 65536", "out of range"},
      {"Wait -32769", "out of range"},
      {"Wait", "takes 1 operands"},
      {"Wait 1 2", "takes 1 operands"},
      {"Background \"*o\" 1", "takes 3 operands"},
      {"Background \"o\" 1 2", "takes 1 operands"},
      {"Transition 4 1", "takes 3 operands"},
      {"Transition 3 1 0", "takes 2 operands"},
      {"sys.EnableMenu 5", "takes 2 operands"},
      {"Choice", "at least one string"},
      {"Goto Money", "quoted string"},
      {"SetVar Nobody 1", "not a number or variable"},
      {"Nothing 1", "unknown command"},
      {"System 1", "unknown command"},
      {"sys.Nothing", "unknown sub-command"},
      {"sys 0x06 1", "takes 0 operands"},
      {"\"open", "unterminated string"},
      {"\"a\" \"b\"", "stands alone"},
      {".bytes 256", ".bytes"},
      {".what", "unknown directive"},
  };
  for (const auto& c : cases) {
    Bytes b;
    std::string error;
    EXPECT_FALSE(testkit::AssembleScript(std::string("Yield\n") + c.source + "\n", &b, &error)) << c.source;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << c.source << ": " << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.source << ": " << error;
  }
}

TEST(ScriptDisassembler, HandMadeBytesPrintInTheSourceForm) {
  // The entries for s and m point at 20 and 23, both inside the Transition that starts at 19. No
  // command begins there, so they must print as .label with a number rather than as a label in
  // front of a command.
  const Bytes bytes = {'B', 'S', 'F', '1', 's', 0, 20, 0, 0, 0, 'm', 0, 23, 0, 0, 0, 0,  // directory
                       0x29, 0,                                                         // Yield at 17
                       0x1B, 0, 4, 0, 5, 0,                                             // Transition at 19...
                       0xFF, 0xFF, 0xFF, 0x7F,                                          // ...its direction
                       0, 0, 0x06, 0,                                                   // sys 0x06 at 29
                       0x82, 0xA0, 0,                                                   // "あ"
                       0x12, 0, 1};                                                     // a cut-off Choice
  // The final Choice has one byte of its two-byte count, so it can't be decoded and its three
  // bytes come out as .bytes.
  const std::string text = testkit::DisassembleScript(bytes);
  EXPECT_EQ(text,
            ".label \"s\" 20\n"
            ".label \"m\" 23\n"
            "Yield\n"
            "Transition 4 5 2147483647\n"
            "sys 0x06\n"
            "\"あ\"\n"
            ".bytes 0x12 0x00 0x01\n");
  Bytes again;
  std::string error;
  ASSERT_TRUE(testkit::AssembleScript(text, &again, &error)) << error;
  EXPECT_EQ(again, bytes);
}

TEST(ScriptDisassembler, EveryShapeAndEveryHostileFormComesBackTheSame) {
  // The later sources hold forms that ordinary commands cannot express: a count larger than its
  // strings, text with no closing zero, half a command word, and offsets that point into the
  // directory. In the last one b2 points at 21, while the code starts at 4 + 6 + 6 + 7 + 1 = 24.
  const char* const sources[] = {
      "start:\nfirst: Wait 5\n SetVar Money -1\n Background \"+o\" 1 -2\n Background \"bg\"\n Transition 4 2 -1\n"
      " Transition 1 0\n Choice \"はい\" \"いいえ\"\n Switch \"a\" \"*\"\n sys.TownMapSymbol 1 2 3 \"n\"\n sys.EnableMenu 7 0\n"
      " sys 0x32\n sys 0x1234\n \"ｶﾀｶﾅ and ascii \\\"quoted\\\" \\\\\"\n \"\\x81\\x7F\"\na:\n Return \"*\"\n",
      ".magic \"QQ\"\n.nodirend\n",
      ".magic \"XSF1\"\nx:\n Yield\n.label x 3\n.label \"spaced name\" 17\n Yield\n",
      "x:\n.count 3\n Choice \"a\" \"b\"\n.open \"tail\"\n",
      "y:\n Yield\n.bytes 0x0A\n",
      ".label q 4\n.nodirend\n.bytes 1 2 3\n",
      "b: Yield\na: Yield\n.label b2 21\n",
  };
  for (const char* source : sources) {
    Bytes first, second;
    std::string error;
    ASSERT_TRUE(testkit::AssembleScript(source, &first, &error)) << source << error;
    const std::string text = testkit::DisassembleScript(first);
    ASSERT_TRUE(testkit::AssembleScript(text, &second, &error)) << text << error;
    // Bytes are compared rather than text, because the same bytes can be written in more than one
    // way.
    EXPECT_EQ(second, first) << source << "\n--\n" << text;
  }
}

}  // namespace
