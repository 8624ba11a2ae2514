// The script disassembler: prints a "BSF1" file in the assembler's source form, labels at the
// items they point to and directives for whatever the assembler's plain syntax cannot say, so
// that re-assembly gives the same bytes.
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/sys/text.h"
#include "scenario/script.h"
#include "testkit/script_asm.h"

namespace testkit {
namespace {

using Bytes = std::vector<uint8_t>;

// Quotes one byte string for the source form. The readable UTF-8 form is used only if converting
// it back gives the same bytes. Otherwise each byte outside printable ASCII is written as \xNN, so
// even a broken Shift-JIS sequence survives re-assembly.
std::string Quote(const std::string& cp932) {
  std::string utf8, back;
  bool plain = sys::Cp932ToUtf8(cp932, &utf8) && sys::Utf8ToCp932(utf8, &back) && back == cp932;
  std::string out = "\"";
  if (plain) {
    for (char c : utf8) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<uint8_t>(c));
        out += hex;
      } else {
        out += c;
      }
    }
  } else {
    for (char c : cp932) {
      const uint8_t b = static_cast<uint8_t>(c);
      if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
        out += c;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
      }
    }
  }
  return out + "\"";
}

// A label name that can stand as "name:" (and be read back as the same bytes).
bool BareName(const std::string& cp932) {
  std::string utf8, back;
  // A leading dot would read as a directive and a leading quote as a message text.
  if (cp932.empty() || cp932[0] == '.' || cp932[0] == '"') return false;
  if (!sys::Cp932ToUtf8(cp932, &utf8) || !sys::Utf8ToCp932(utf8, &back) || back != cp932) return false;
  for (char c : utf8)
    if (static_cast<uint8_t>(c) <= 0x20 || c == ':' || c == '"' || c == ';' || c == ',' || c == 0x7F) return false;
  return true;
}

// Covers the half-open range from..to and puts the whole range on one line.
std::string ByteList(const Bytes& b, size_t from, size_t to) {
  std::string out = ".bytes";
  for (size_t i = from; i < to; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, " 0x%02X", b[i]);
    out += n;
  }
  return out + "\n";
}

// A cursor over the file whose failure is sticky: once a read does not fit, ok stays false, pos
// stays put and later reads give 0 or an empty string. Callers can therefore read several operands
// in a row and test ok once, but must test it before using the result.
struct Reader {
  const Bytes& b;
  size_t pos;
  bool ok = true;
  int64_t Word() {
    // The comma expression clears ok and returns 0.
    if (!ok || b.size() - pos < 2 || pos > b.size()) return ok = false, 0;
    // Little-endian and signed: bytes 0C FE give -500.
    const int16_t v = static_cast<int16_t>(b[pos] | (b[pos + 1] << 8));
    pos += 2;
    return v;
  }
  int64_t Long() {
    if (!ok || pos > b.size() || b.size() - pos < 4) return ok = false, 0;
    // The top byte is widened to unsigned first, since shifting it as an int could run into the
    // sign bit.
    const int32_t v = static_cast<int32_t>(b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) |
                                           (static_cast<uint32_t>(b[pos + 3]) << 24));
    pos += 4;
    return v;
  }
  // Needs a terminator inside the file. "Hi" with its NUL at pos 10 gives n = 2 and leaves pos at
  // 13, just after the NUL.
  std::string String() {
    if (!ok || pos >= b.size()) return ok = false, "";
    const void* nul = std::memchr(b.data() + pos, 0, b.size() - pos);
    if (!nul) return ok = false, "";
    const size_t n = static_cast<const uint8_t*>(nul) - (b.data() + pos);
    std::string s(reinterpret_cast<const char*>(b.data() + pos), n);
    pos += n + 1;
    return s;
  }
};

// One item at `pos`: its text and its end; false when it does not fit in the file.
bool DecodeItem(const Bytes& b, size_t pos, std::string* text, size_t* end) {
  Reader r{b, pos};
  // Going back to unsigned keeps words from 0x8000 up large, so a text starting with bytes 88 9F
  // (0x9F88) is not taken for a negative command number.
  const uint16_t code = static_cast<uint16_t>(r.Word());
  if (!r.ok) return false;
  std::string out;
  // Appends one operand per letter: w a word, l a long, any other letter a string. After a failed
  // read, out holds a filler value, which the ok test at the end discards.
  auto operands = [&](const char* kinds) {
    for (const char* k = kinds; *k && r.ok; ++k) {
      if (*k == 'w')
        out += " " + std::to_string(r.Word());
      else if (*k == 'l')
        out += " " + std::to_string(r.Long());
      else
        out += " " + Quote(r.String());
    }
  };
  if (code >= SCRIPT_COMMAND_COUNT) {  // a message text
    // The word just read belongs to the text, so reading starts again at the item's first byte.
    r.pos = pos;
    const std::string s = r.String();
    if (!r.ok) return false;
    out = Quote(s);
  } else if (code == 0) {
    const uint16_t sub = static_cast<uint16_t>(r.Word());
    if (!r.ok) return false;
    // Sub-commands outside the table, or without a name in it, are printed by number alone; bytes
    // after them are decoded as the next item.
    const ScriptShape* shape = sub < SCRIPT_SYSTEM_COUNT ? &g_ScriptSystemShapes[sub] : nullptr;
    if (shape && shape->name) {
      out = std::string("sys.") + shape->name;
      operands(shape->operands);
    } else {
      char n[16];
      std::snprintf(n, sizeof n, "sys 0x%02X", sub);
      out = n;
    }
  } else {
    const ScriptShape& shape = g_ScriptCommandShapes[code];
    out = shape.name;
    if (shape.kind == SHAPE_LIST) {
      const int64_t n = r.Word();
      // The count is not printed, because the assembler takes it from the number of strings. Zero
      // or a negative count therefore makes the item fail, and the caller writes it as raw bytes.
      if (!r.ok || n < 1) return false;  // a count the strings cannot give
      for (int64_t i = 0; i < n && r.ok; ++i) out += " " + Quote(r.String());
    } else if (shape.kind == SHAPE_BACKGROUND) {
      const std::string name = r.String();
      out += " " + Quote(name);
      // Two longs follow only when the name starts with + or *.
      if (!name.empty() && (name[0] == '+' || name[0] == '*')) operands("ll");
    } else if (shape.kind == SHAPE_TRANSITION) {
      const int64_t kind = r.Word();
      out += " " + std::to_string(kind);
      operands("w");
      // Kind 4 alone carries a further long after its word.
      if (kind == 4) operands("l");
    } else {
      operands(shape.operands);
    }
  }
  if (!r.ok) return false;
  *text = out + "\n";
  *end = r.pos;
  return true;
}

}  // namespace

std::string DisassembleScript(const Bytes& b) {
  std::string out;
  static const char kMagic[] = "BSF1";
  const std::string magic(reinterpret_cast<const char*>(b.data()), b.size() < 4 ? b.size() : 4);
  // A file of just "BS" becomes .magic "BS" and .nodirend.
  if (magic != kMagic) out += ".magic " + Quote(magic) + "\n";
  if (b.size() < 4) return out + ".nodirend\n";
  struct Dir {
    std::string name;
    uint32_t offset;
  };
  std::vector<Dir> dir;
  size_t pos = 4;
  bool ended = false;
  while (pos < b.size()) {
    // Entries are a name, its NUL and a four-byte offset. A zero byte where a name would start
    // ends the directory.
    if (b[pos] == 0) {
      ended = true;
      ++pos;
      break;
    }
    const void* nul = std::memchr(b.data() + pos, 0, b.size() - pos);
    if (!nul) break;
    const size_t n = static_cast<const uint8_t*>(nul) - (b.data() + pos);
    // On a cut-off entry pos stays at its start, so the raw bytes written below include its name.
    if (b.size() - (pos + n + 1) < 4) break;
    const uint8_t* o = b.data() + pos + n + 1;
    dir.push_back({std::string(reinterpret_cast<const char*>(b.data() + pos), n),
                   static_cast<uint32_t>(o[0] | (o[1] << 8) | (o[2] << 16) | (static_cast<uint32_t>(o[3]) << 24))});
    pos += n + 5;
  }
  if (!ended) {  // the directory runs into the end: what is left is raw bytes
    for (const Dir& d : dir) out += ".label " + Quote(d.name) + " " + std::to_string(d.offset) + "\n";
    out += ".nodirend\n";
    if (pos < b.size()) out += ByteList(b, pos, b.size());
    return out;
  }
  // The items of the code, and where each starts.
  struct Item {
    size_t start;
    std::string text;
  };
  std::vector<Item> items;
  std::set<size_t> starts;
  // Item starts are counted from the beginning of the file, as directory offsets are.
  for (size_t p = pos; p < b.size();) {
    std::string text;
    size_t end;
    if (!DecodeItem(b, p, &text, &end)) {
      // A text without its terminator, or bytes that end inside a command.
      const uint16_t code = b.size() - p >= 2 ? static_cast<uint16_t>(b[p] | (b[p + 1] << 8)) : 0;
      const std::string rest(reinterpret_cast<const char*>(b.data() + p), b.size() - p);
      if (code >= SCRIPT_COMMAND_COUNT && rest.find('\0') == std::string::npos)
        items.push_back({p, ".open " + Quote(rest) + "\n"});
      else
        items.push_back({p, ByteList(b, p, b.size())});
      starts.insert(p);
      // Decoding does not pick up again after a failure; the item just added holds everything up
      // to the end of the file.
      break;
    }
    items.push_back({p, text});
    starts.insert(p);
    p = end;
  }
  // Directory entries in their order: inline where they name an item at or after the previous
  // one, as directives otherwise.
  std::vector<std::vector<std::string>> before(items.size() + 1);
  // Entries must come out in directory order, so slot never moves back. With A at item 5, B at
  // item 2 and C at item 7, A stands before item 5, B follows it there as .label, and C stands
  // before item 7.
  size_t slot = 0;
  for (const Dir& d : dir) {
    size_t at = items.size();
    if (starts.count(d.offset) && BareName(d.name)) {
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].start == d.offset) at = i;
    }
    // Equality with slot lets several names share an offset. An item whose text starts with a dot
    // is the undecoded tail, and labels on it are written as .label.
    if (at < items.size() && at >= slot && items[at].text.compare(0, 1, ".") != 0) {
      slot = at;
      std::string utf8;
      sys::Cp932ToUtf8(d.name, &utf8);
      before[at].push_back(utf8 + ":\n");
    } else {
      before[slot].push_back(".label " + Quote(d.name) + " " + std::to_string(d.offset) + "\n");
    }
  }
  for (size_t i = 0; i <= items.size(); ++i) {
    for (const std::string& l : before[i]) out += l;
    if (i < items.size()) out += items[i].text;
  }
  return out;
}

}  // namespace testkit
