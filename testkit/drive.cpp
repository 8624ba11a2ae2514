// Writers of QUILLON_DRIVE files.
#include "testkit/drive.h"

#include <cstdio>

namespace testkit {

// Builds a drive script in memory and saves it in one go. Each timed method joins its command word
// and values and hands them to Line, which puts the time in front and a newline behind, as in "120
// click left 40 60"; Limit adds its line without a time. Lines stay in text_ in call order,
// neither sorted nor checked, so callers add them in the order they want.
void DriveWriter::Line(uint32_t at, const std::string& rest) {
  text_ += std::to_string(at) + " " + rest + "\n";
}

void DriveWriter::Limit(uint32_t ms) { text_ += "limit " + std::to_string(ms) + "\n"; }
void DriveWriter::Key(uint32_t at, const std::string& vk) { Line(at, "key " + vk); }
void DriveWriter::KeyDown(uint32_t at, const std::string& vk) { Line(at, "key down " + vk); }
void DriveWriter::KeyUp(uint32_t at, const std::string& vk) { Line(at, "key up " + vk); }
void DriveWriter::Move(uint32_t at, int x, int y) {
  Line(at, "move " + std::to_string(x) + " " + std::to_string(y));
}
void DriveWriter::Down(uint32_t at, int x, int y, const char* button) {
  Line(at, std::string("down ") + button + " " + std::to_string(x) + " " + std::to_string(y));
}
void DriveWriter::Up(uint32_t at, int x, int y, const char* button) {
  Line(at, std::string("up ") + button + " " + std::to_string(x) + " " + std::to_string(y));
}
void DriveWriter::Click(uint32_t at, int x, int y, const char* button) {
  Line(at, std::string("click ") + button + " " + std::to_string(x) + " " + std::to_string(y));
}
void DriveWriter::Wheel(uint32_t at, int delta, int x, int y) {
  Line(at, "wheel " + std::to_string(delta) + " " + std::to_string(x) + " " + std::to_string(y));
}
void DriveWriter::Text(uint32_t at, const std::string& utf8) { Line(at, "text " + utf8); }
void DriveWriter::Answer(uint32_t at, const std::string& answer) { Line(at, "answer " + answer); }
void DriveWriter::Dump(uint32_t at, const std::string& pngPath) { Line(at, "dump " + pngPath); }
void DriveWriter::Quit(uint32_t at) { Line(at, "quit"); }
void DriveWriter::Focus(uint32_t at, bool on) { Line(at, on ? "focus on" : "focus off"); }

bool DriveWriter::Save(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text_.data(), 1, text_.size(), f) == text_.size();
  // fclose comes first in the expression, so that the file is closed even after a short write and
  // a failed flush counts as a failure too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace testkit
