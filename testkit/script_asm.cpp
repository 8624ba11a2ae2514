// The script assembler: parses the line-per-item source form and writes a "BSF1" file, its
// label directory first and the code after it; operand shapes come from the interpreter's table.
#include "testkit/script_asm.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/sys/text.h"
#include "scenario/script.h"

namespace testkit {
namespace {

// Turns source text into script bytes in one pass over the lines. Run cuts the lines, Line splits
// one into tokens and takes its leading labels, and Item treats the rest as a message, a directive
// or a command, whose operands are checked against its shape and appended to the code. Labels are
// noted with their offset in the code, because the directory in front of it has no known size
// until the last line is read; Run then adds the start of the code. The first error ends the pass
// and leaves the output vector untouched.
struct Token {
  enum Kind { WORD, NUMBER, STRING } kind;
  std::string text;   // WORD: as written; STRING: Shift-JIS bytes
  int64_t number = 0;
};

// Both kinds of label share one list and so keep their source order in the directory. Labels with
// a colon are moved by the start of the code, while a ".label" offset is written exactly as given.
struct Entry {
  std::string name;    // Shift-JIS
  bool inCode;         // offset counts from the start of the code
  int64_t offset;
};

// Serves one source only: nothing resets the code, labels, line number or error between runs.
class Assembler {
 public:
  bool Run(const std::string& source, std::vector<uint8_t>* out, std::string* error);

 private:
  std::vector<uint8_t> code_;
  std::vector<Entry> entries_;
  std::string magic_ = "BSF1";
  bool dirEnd_ = true;
  // -1 means that no ".count" is waiting; otherwise the value replaces the count of the next list
  // and is then used up.
  int64_t countOverride_ = -1;
  int line_ = 0;
  std::string error_;

  // Keeps only the first message, and returns false so that callers can fail in one statement.
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + what;
    return false;
  }
  bool Tokenize(const std::string& text, std::vector<Token>* tokens);
  bool ReadString(const std::string& text, size_t* i, std::string* out);
  bool Line(const std::string& text);
  bool Item(std::vector<Token>& tokens);
  bool Directive(const std::vector<Token>& tokens);
  bool Operands(const ScriptShape& shape, const std::vector<Token>& args, size_t first);
  bool Value(const Token& t, int64_t* v);
  bool EmitWord(const Token& t);
  bool EmitLong(const Token& t);
  bool EmitString(const Token& t);
  // Low byte first. The casts drop the higher bits, so -1 and 65535 both become FF FF.
  void Put16(int64_t v) {
    code_.push_back(static_cast<uint8_t>(v));
    code_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Put32(int64_t v) {
    for (int i = 0; i < 4; ++i) code_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

// Enters with *i on the opening quote and leaves it just past the closing one. Plain text is
// gathered and converted in runs, while \x bytes go out unconverted, so half a double-byte
// character can be written on purpose: "A\x81B" gives 41 81 42.
bool Assembler::ReadString(const std::string& text, size_t* i, std::string* out) {
  std::string literal;
  out->clear();
  auto flush = [&]() {
    if (literal.empty()) return true;
    std::string converted;
    if (!sys::Utf8ToCp932(literal, &converted)) return Fail("text has no Shift-JIS form: " + literal);
    *out += converted;
    literal.clear();
    return true;
  };
  ++*i;  // the opening quote
  for (; *i < text.size(); ++*i) {
    // Going byte by byte is sound in UTF-8, where no byte of a longer character equals a quote or
    // a backslash.
    const char c = text[*i];
    if (c == '"') {
      ++*i;
      return flush();
    }
    if (c != '\\') {
      literal += c;
      continue;
    }
    if (++*i >= text.size()) break;
    const char e = text[*i];
    if (e == 'x' && *i + 2 < text.size() && std::isxdigit((unsigned char)text[*i + 1]) &&
        std::isxdigit((unsigned char)text[*i + 2])) {
      // The text before the escape must go out first, or the bytes would change order.
      if (!flush()) return false;
      out->push_back(static_cast<char>(std::strtol(text.substr(*i + 1, 2).c_str(), nullptr, 16)));
      *i += 2;
    } else if (e == '"' || e == '\\') {
      literal += e;
    } else {
      return Fail(std::string("unknown escape \\") + e);
    }
  }
  return Fail("unterminated string");
}

bool Assembler::Tokenize(const std::string& text, std::vector<Token>* tokens) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace((unsigned char)c) || c == ',') {
      ++i;
    } else if (c == ';') {
      // A semicolon inside quotes never gets here, because ReadString has already consumed the
      // string.
      break;
    } else if (c == '"') {
      Token t{Token::STRING, ""};
      if (!ReadString(text, &i, &t.text)) return false;
      tokens->push_back(t);
    } else {
      size_t j = i;
      while (j < text.size() && !std::isspace((unsigned char)text[j]) && text[j] != ',' && text[j] != '"' &&
             text[j] != ';')
        ++j;
      Token t{Token::WORD, text.substr(i, j - i)};
      char* end = nullptr;
      // Base 0 takes 0x10 as 16 and a leading zero as octal, so 010 is 8. The whole token must
      // parse: "12:" stays a word and can be a label.
      const long long n = std::strtoll(t.text.c_str(), &end, 0);
      if (!t.text.empty() && *end == 0 && (std::isdigit((unsigned char)t.text[0]) || t.text[0] == '-' || t.text[0] == '+')) {
        t.kind = Token::NUMBER;
        t.number = n;
      }
      tokens->push_back(t);
      i = j;
    }
  }
  return true;
}

bool Assembler::Value(const Token& t, int64_t* v) {
  if (t.kind == Token::NUMBER) {
    *v = t.number;
    return true;
  }
  if (t.kind == Token::WORD) {
    // A variable name stands for its index, so it can be used wherever a number is read through
    // here.
    const int var = ScriptFindVariable(t.text.c_str());
    if (var >= 0) {
      *v = var;
      return true;
    }
    return Fail("not a number or variable name: " + t.text);
  }
  return Fail("a number is expected, not a string");
}

bool Assembler::EmitWord(const Token& t) {
  int64_t v;
  if (!Value(t, &v)) return false;
  // Allows the signed and the unsigned range together, since both fit the same 16 bits.
  if (v < -32768 || v > 65535) return Fail("word out of range: " + std::to_string(v));
  Put16(v);
  return true;
}

bool Assembler::EmitLong(const Token& t) {
  int64_t v;
  if (!Value(t, &v)) return false;
  if (v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX)) return Fail("long out of range: " + std::to_string(v));
  Put32(v);
  return true;
}

bool Assembler::EmitString(const Token& t) {
  if (t.kind != Token::STRING) return Fail("a quoted string is expected: " + t.text);
  // A zero ends the string in the file, so one brought in by \x00 would cut it short and leave the
  // rest to be read as code.
  if (t.text.find('\0') != std::string::npos) return Fail("a string cannot hold a zero byte");
  code_.insert(code_.end(), t.text.begin(), t.text.end());
  code_.push_back(0);
  return true;
}

// The operand letters are w for a word, l for a long and otherwise a string. Some shapes get more
// letters depending on the first operand, so the count is compared only after that. `first` is
// never beyond args.size(), which keeps the subtractions from wrapping.
bool Assembler::Operands(const ScriptShape& shape, const std::vector<Token>& args, size_t first) {
  std::string kinds = shape.operands;
  if (shape.kind == SHAPE_BACKGROUND) {
    // A name that begins with + or * takes two more longs.
    if (first < args.size() && args[first].kind == Token::STRING && !args[first].text.empty() &&
        (args[first].text[0] == '+' || args[first].text[0] == '*'))
      kinds += "ll";
  } else if (shape.kind == SHAPE_TRANSITION) {
    int64_t kind = 0;
    if (first < args.size() && !Value(args[first], &kind)) return false;
    if (kind == 4) kinds += "l";
  } else if (shape.kind == SHAPE_LIST) {
    const size_t n = args.size() - first;
    if (n == 0) return Fail(std::string(shape.name) + " needs at least one string");
    // After ".count 5", a list of two strings is written with the count 5 and still only two
    // strings.
    Put16(countOverride_ >= 0 ? countOverride_ : static_cast<int64_t>(n));
    countOverride_ = -1;
    for (size_t i = first; i < args.size(); ++i)
      if (!EmitString(args[i])) return false;
    return true;
  }
  if (args.size() - first != kinds.size())
    return Fail(std::string(shape.name ? shape.name : "sub-command") + " takes " + std::to_string(kinds.size()) +
                " operands, not " + std::to_string(args.size() - first));
  for (size_t i = 0; i < kinds.size(); ++i) {
    const Token& t = args[first + i];
    if (!(kinds[i] == 'w' ? EmitWord(t) : kinds[i] == 'l' ? EmitLong(t) : EmitString(t))) return false;
  }
  return true;
}

bool Assembler::Directive(const std::vector<Token>& t) {
  const std::string& d = t[0].text;
  if (d == ".magic") {
    if (t.size() != 2 || t[1].kind != Token::STRING) return Fail(".magic takes one string");
    magic_ = t[1].text;
  } else if (d == ".label") {
    int64_t offset;
    // A quoted name is taken as raw bytes, while a bare word is converted below.
    if (t.size() != 3 || t[1].kind == Token::NUMBER || !Value(t[2], &offset))
      return Fail(".label takes a name and an offset");
    if (offset < 0 || offset > static_cast<int64_t>(UINT32_MAX)) return Fail(".label offset out of range");
    std::string name = t[1].text;
    if (t[1].kind == Token::WORD && !sys::Utf8ToCp932(t[1].text, &name)) return Fail("label has no Shift-JIS form");
    // Not checked for duplicates, unlike labels with a colon, so a name can be entered twice.
    entries_.push_back({name, false, offset});
  } else if (d == ".nodirend") {
    if (t.size() != 1) return Fail(".nodirend takes nothing");
    dirEnd_ = false;
  } else if (d == ".bytes") {
    for (size_t i = 1; i < t.size(); ++i) {
      int64_t v;
      if (t[i].kind != Token::NUMBER || !Value(t[i], &v) || v < 0 || v > 255) return Fail(".bytes takes numbers 0..255");
      code_.push_back(static_cast<uint8_t>(v));
    }
  } else if (d == ".open") {
    if (t.size() != 2 || t[1].kind != Token::STRING) return Fail(".open takes one string");
    // No closing zero is added, so the string runs on into whatever is emitted next.
    code_.insert(code_.end(), t[1].text.begin(), t[1].text.end());
  } else if (d == ".count") {
    if (t.size() != 2 || !Value(t[1], &countOverride_) || countOverride_ < -32768 || countOverride_ > 65535)
      return Fail(".count takes a word");
    // Turns a negative count into its unsigned form, so that -1 becomes 65535 and is not taken for
    // "none waiting".
    countOverride_ &= 0xFFFF;
  } else {
    return Fail("unknown directive " + d);
  }
  return true;
}

bool Assembler::Item(std::vector<Token>& t) {
  if (t[0].kind == Token::STRING) {
    if (t.size() != 1) return Fail("a message text stands alone on its line");
    const std::string& s = t[0].text;
    // With its closing zero, a one-character text has the bytes of a small word: "/" gives 2F 00,
    // which is 0x002F. Texts up to that character are refused, and "0" is the first one allowed.
    if (s.empty() || (s.size() == 1 && static_cast<uint8_t>(s[0]) <= '/'))
      return Fail("this text would read as a command");
    return EmitString(t[0]);
  }
  if (t[0].kind != Token::WORD) return Fail("a command is expected");
  if (t[0].text[0] == '.') return Directive(t);
  std::string name = t[0].text;
  size_t first = 1;
  int sub = -1;
  if (name.size() > 4 && (name.compare(0, 4, "sys.") == 0 || name.compare(0, 4, "SYS.") == 0)) {
    sub = ScriptFindSystem(name.c_str() + 4);
    if (sub < 0) return Fail("unknown sub-command " + name);
  } else if (name == "sys" || name == "SYS") {
    int64_t v;
    if (t.size() < 2 || !Value(t[1], &v) || v < 0 || v > 65535) return Fail("sys takes a sub-command number");
    sub = static_cast<int>(v);
    first = 2;
  }
  if (sub >= 0) {
    // A sub-command is written as the word 0 followed by its own number.
    Put16(0);
    Put16(sub);
    // Numbers past the table can be written, but have no shape to check operands against.
    if (sub >= SCRIPT_SYSTEM_COUNT) {
      if (t.size() != first) return Fail("a sub-command without meaning takes no operands");
      return true;
    }
    return Operands(g_ScriptSystemShapes[sub], t, first);
  }
  const int code = ScriptFindCommand(name.c_str());
  // 0 is refused as a command by name because that word introduces a sub-command.
  if (code < 0 || code == 0) return Fail("unknown command " + name);
  Put16(code);
  return Operands(g_ScriptCommandShapes[code], t, 1);
}

bool Assembler::Line(const std::string& text) {
  std::vector<Token> tokens;
  if (!Tokenize(text, &tokens)) return false;
  // Leading labels.
  while (!tokens.empty() && tokens[0].kind != Token::STRING && tokens[0].text.size() > 1 &&
         tokens[0].text.back() == ':' && tokens[0].text[0] != '.') {
    std::string name;
    if (!sys::Utf8ToCp932(tokens[0].text.substr(0, tokens[0].text.size() - 1), &name))
      return Fail("label has no Shift-JIS form");
    // Case is ignored, so "Start:" and "START:" clash. Sizes are compared first, so a name that
    // merely begins another does not.
    for (const Entry& e : entries_)
      if (e.inCode && e.name.size() == name.size() &&
          sys::Cp932CompareNoCase(e.name.c_str(), name.c_str(), name.size()) == 0)
        return Fail("duplicate label " + tokens[0].text);
    entries_.push_back({name, true, static_cast<int64_t>(code_.size())});
    tokens.erase(tokens.begin());
  }
  if (tokens.empty()) return true;
  return Item(tokens);
}

bool Assembler::Run(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
  size_t start = 0;
  // With <=, a last line without a newline is still read; an empty source counts as one empty
  // line.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    ++line_;
    std::string text = source.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!Line(text)) break;
    start = end + 1;
  }
  if (!error_.empty()) {
    if (error) *error = error_;
    return false;
  }
  out->assign(magic_.begin(), magic_.end());
  size_t directory = dirEnd_ ? 1 : 0;
  // Each entry takes its name, a closing zero and four offset bytes. With "BSF1" and one label
  // "top", the directory is 1 + 3 + 5 = 9 bytes and the code starts at 13, so a label 6 bytes into
  // the code is written as 19.
  for (const Entry& e : entries_) directory += e.name.size() + 5;
  const int64_t codeStart = static_cast<int64_t>(out->size() + directory);
  for (const Entry& e : entries_) {
    out->insert(out->end(), e.name.begin(), e.name.end());
    out->push_back(0);
    const int64_t offset = e.inCode ? codeStart + e.offset : e.offset;
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(offset >> (8 * i)));
  }
  // An empty name marks the end of the directory.
  if (dirEnd_) out->push_back(0);
  out->insert(out->end(), code_.begin(), code_.end());
  return true;
}

}  // namespace

bool AssembleScript(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
  Assembler a;
  return a.Run(source, out, error);
}

// An empty result means refusal, with the reason on stderr. With the default magic and directory
// end, even an empty source gives five bytes.
std::vector<uint8_t> Script(const std::string& source) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!AssembleScript(source, &bytes, &error)) {
    std::fprintf(stderr, "script refused: %s\n", error.c_str());
    bytes.clear();
  }
  return bytes;
}

}  // namespace testkit
