// Parsing of QUILLON_DRIVE files.
#include "platform/host/drive.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace host {

namespace {

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for negative values, which bytes above 0x7F can be
  // where char is signed.
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

// Decimal unless `base` says otherwise (key codes may be written 0x..), so a time of "010" is
// ten milliseconds, not eight.
bool ParseNumber(const std::string& w, long long lo, long long hi, long long* out, int base = 10) {
  if (w.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so an old error must
  // be removed first.
  errno = 0;
  long long v = std::strtoll(w.c_str(), &end, base);
  // A character left over, as in "12ms", fails the whole word, and the output is then untouched.
  if (errno || !end || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

struct Name {
  const char* name;
  uint32_t value;
};

// Windows virtual key codes, several under two names. Names must be in capitals, since the word is
// upper-cased before the lookup.
const Name kKeys[] = {
    {"BACK", 0x08},    {"BACKSPACE", 0x08}, {"TAB", 0x09},      {"RETURN", 0x0D},
    {"ENTER", 0x0D},   {"SHIFT", 0x10},     {"CONTROL", 0x11},  {"CTRL", 0x11},
    {"MENU", 0x12},    {"ALT", 0x12},       {"PAUSE", 0x13},    {"ESCAPE", 0x1B},
    {"ESC", 0x1B},     {"SPACE", 0x20},     {"PRIOR", 0x21},    {"PAGEUP", 0x21},
    {"NEXT", 0x22},    {"PAGEDOWN", 0x22},  {"END", 0x23},      {"HOME", 0x24},
    {"LEFT", 0x25},    {"UP", 0x26},        {"RIGHT", 0x27},    {"DOWN", 0x28},
    {"INSERT", 0x2D},  {"DELETE", 0x2E},
};

// The Windows dialog result codes for the standard buttons.
const Name kAnswers[] = {{"OK", 1},    {"CANCEL", 2}, {"ABORT", 3}, {"RETRY", 4},
                         {"IGNORE", 5}, {"YES", 6},   {"NO", 7}};

bool ParseButton(const std::string& w, int32_t* button) {
  std::string u = Upper(w);
  if (u == "LEFT") *button = kLeft;
  else if (u == "RIGHT") *button = kRight;
  else if (u == "MIDDLE") *button = kMiddle;
  else return false;
  return true;
}

}  // namespace

// Tries a single letter or digit, then F1 to F24, then the names, then a number. The order
// matters: "5" is the digit key 0x35, so key code 5 has to be written 0x5.
bool ParseVirtualKey(const std::string& word, uint32_t* vk) {
  std::string u = Upper(word);
  if (u.size() == 1 && (std::isalnum((unsigned char)u[0]))) {
    *vk = (uint8_t)u[0];
    return true;
  }
  // F5 gives 0x70 + 4 = 0x74. "F" alone was already taken as the letter, and F25 falls through and
  // is rejected.
  if (u.size() >= 2 && u[0] == 'F' && std::isdigit((unsigned char)u[1])) {
    long long n;
    if (ParseNumber(u.substr(1), 1, 24, &n)) {
      *vk = 0x70 + (uint32_t)(n - 1);
      return true;
    }
  }
  for (const Name& k : kKeys)
    if (u == k.name) {
      *vk = k.value;
      return true;
    }
  long long n;
  // Base 0 accepts decimal and 0x forms, and also reads a leading zero as octal, so "010" is 8
  // here.
  if (ParseNumber(word, 1, 254, &n, 0)) {
    *vk = (uint32_t)n;
    return true;
  }
  return false;
}

// Takes a button name or a decimal number, so codes outside the table can be given too.
bool ParseAnswer(const std::string& word, int* answer) {
  std::string u = Upper(word);
  for (const Name& a : kAnswers)
    if (u == a.name) {
      *answer = (int)a.value;
      return true;
    }
  long long n;
  if (!ParseNumber(word, 0, 65535, &n)) return false;
  *answer = (int)n;
  return true;
}

// Builds the steps in a local script and moves it to *out only at the end, so a failed parse
// leaves the caller's script as it was. The first bad line stops the parse.
bool ParseDrive(const std::string& text, DriveScript* out, std::string* error) {
  DriveScript script;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool haveLimit = false;
  // Returns false so that a caller can report and leave in one statement. The error pointer may be
  // null.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // getline removes only the LF, so files with CR LF endings keep a CR that would spoil the last
    // word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line.substr(first));
    std::string head;
    words >> head;
    if (Upper(head) == "LIMIT") {
      std::string w, rest;
      long long ms;
      words >> w;
      // Reading one more word must fail; if it succeeds, the line has something extra after the
      // time.
      if (!ParseNumber(w, 1, 0x7fffffff, &ms) || (words >> rest)) return fail("limit needs one time in ms");
      if (haveLimit) return fail("a second limit");
      script.limitMs = (uint32_t)ms;
      haveLimit = true;
      continue;
    }
    long long at;
    if (!ParseNumber(head, 0, 0x7fffffff, &at)) return fail("expected a time in ms or 'limit'");
    // Equal times are allowed and keep their order in the file, so steps stay sorted by time.
    if (!script.steps.empty() && (uint32_t)at < script.steps.back().at)
      return fail("times must not go backwards");
    std::string cmd;
    words >> cmd;
    cmd = Upper(cmd);
    std::vector<std::string> args;
    std::string tail;  // the raw rest of the line, for text
    {
      // Takes the rest with its inner and trailing spaces, which TEXT and DUMP use as it stands;
      // other commands use the words split from it.
      std::getline(words, tail);
      size_t s = tail.find_first_not_of(" \t");
      tail = s == std::string::npos ? "" : tail.substr(s);
      std::istringstream a(tail);
      std::string w;
      while (a >> w) args.push_back(w);
    }
    DriveStep step;
    step.at = (uint32_t)at;
    auto push = [&](const DriveStep& s) { script.steps.push_back(s); };
    // Requires exactly two words from index from to the end, so it checks the argument count as
    // well. Both outputs are set only if both numbers parse.
    auto coords = [&](size_t from, int32_t* x, int32_t* y) {
      long long vx, vy;
      if (args.size() != from + 2 || !ParseNumber(args[from], -32768, 32767, &vx) ||
          !ParseNumber(args[from + 1], -32768, 32767, &vy))
        return false;
      *x = (int32_t)vx;
      *y = (int32_t)vy;
      return true;
    };
    if (cmd == "KEY") {
      // key [down|up] VK: without a direction, a press and a release.
      std::string dir = args.empty() ? "" : Upper(args[0]);
      bool hasDir = dir == "DOWN" || dir == "UP";
      // "key down" alone is an error, since the word is read as a direction. Pressing the down
      // arrow is "key down down", or 0x28 for press and release.
      if (args.size() != (hasDir ? 2u : 1u)) return fail("key [down|up] VK");
      uint32_t vk;
      if (!ParseVirtualKey(args.back(), &vk)) return fail("unknown virtual key '" + args.back() + "'");
      step.event.vk = vk;
      // Without a direction both branches run, giving a press and a release at the same time.
      if (!hasDir || dir == "DOWN") {
        step.event.type = EventType::KeyDown;
        push(step);
      }
      if (!hasDir || dir == "UP") {
        step.event.type = EventType::KeyUp;
        push(step);
      }
    } else if (cmd == "MOVE") {
      step.event.type = EventType::MouseMove;
      if (!coords(0, &step.event.x, &step.event.y)) return fail("move X Y");
      push(step);
    } else if (cmd == "DOWN" || cmd == "UP" || cmd == "CLICK") {
      if (args.empty() || !ParseButton(args[0], &step.event.button) ||
          !coords(1, &step.event.x, &step.event.y))
        return fail(Upper(cmd) + " left|right|middle X Y");
      // A button acts where the pointer is, so the pointer goes there first.
      step.event.type = EventType::MouseMove;
      push(step);
      // CLICK yields move, down and up; DOWN yields move and down; UP yields move and up. All
      // carry the same time.
      if (cmd != "UP") {
        step.event.type = EventType::MouseDown;
        push(step);
      }
      if (cmd != "DOWN") {
        step.event.type = EventType::MouseUp;
        push(step);
      }
    } else if (cmd == "WHEEL") {
      long long d;
      if (args.size() != 3 || !ParseNumber(args[0], -32768, 32767, &d) ||
          !coords(1, &step.event.x, &step.event.y))
        return fail("wheel DELTA X Y");
      step.event.type = EventType::MouseWheel;
      step.event.wheel = (int32_t)d;
      push(step);
    } else if (cmd == "TEXT") {
      if (tail.empty()) return fail("text needs characters");
      // One event per piece that fits the event's buffer, cut between UTF-8 characters.
      size_t i = 0;
      while (i < tail.size()) {
        size_t n = 0;
        // Grows the piece one whole character at a time, taking each length from its lead byte.
        while (i + n < tail.size()) {
          size_t len = 1;
          unsigned char c = (unsigned char)tail[i + n];
          if (c >= 0xF0) len = 4;
          else if (c >= 0xE0) len = 3;
          else if (c >= 0xC0) len = 2;
          // One byte is kept for the terminator. If the buffer held 8 bytes, two 3-byte characters
          // would fill 6 of the 7 usable, and a third would start the next piece.
          if (n + len > sizeof(step.event.text) - 1) break;
          n += len;
        }
        if (n == 0) return fail("bad UTF-8 in text");
        // A new Event for each piece, so a short last piece carries nothing over from a longer one
        // before it.
        step.event = Event();
        step.event.type = EventType::Text;
        // A character cut off at the end of the line can make n run past the text, so the copy
        // stops at what is there.
        std::memcpy(step.event.text, tail.data() + i, std::min(n, tail.size() - i));
        push(step);
        i += n;
      }
    } else if (cmd == "ANSWER") {
      if (args.size() != 1 || !ParseAnswer(args[0], &step.answer)) return fail("answer ID");
      step.kind = DriveStep::Answer;
      push(step);
    } else if (cmd == "DUMP") {
      if (tail.empty()) return fail("dump needs a PNG path");
      step.kind = DriveStep::Dump;
      // The whole tail is the path, so it may contain spaces.
      step.path = tail;
      push(step);
    } else if (cmd == "QUIT" || cmd == "CLOSE") {
      if (!args.empty()) return fail("quit takes nothing");
      step.event.type = EventType::CloseRequest;
      push(step);
    } else if (cmd == "FOCUS") {
      // A wrong number of words becomes an empty string, which fails the same test as a wrong
      // word.
      std::string a = args.size() == 1 ? Upper(args[0]) : "";
      if (a != "ON" && a != "OFF") return fail("focus on|off");
      step.event.type = a == "ON" ? EventType::FocusGained : EventType::FocusLost;
      push(step);
    } else {
      return fail("unknown command '" + cmd + "'");
    }
  }
  *out = std::move(script);
  return true;
}

}  // namespace host
