// Writers of QUILLON_DRIVE files: timed keys, mouse, text, answers, dumps and the limit.
#pragma once

#include <cstdint>
#include <string>

namespace testkit {

class DriveWriter {
 public:
  void Limit(uint32_t ms);
  void Key(uint32_t at, const std::string& vk);  // press and release
  void KeyDown(uint32_t at, const std::string& vk);
  void KeyUp(uint32_t at, const std::string& vk);
  void Move(uint32_t at, int x, int y);
  void Down(uint32_t at, int x, int y, const char* button = "left");
  void Up(uint32_t at, int x, int y, const char* button = "left");
  void Click(uint32_t at, int x, int y, const char* button = "left");
  void Wheel(uint32_t at, int delta, int x, int y);
  void Text(uint32_t at, const std::string& utf8);
  void Answer(uint32_t at, const std::string& answer);  // a button name or a control id
  void Dump(uint32_t at, const std::string& pngPath);
  void Quit(uint32_t at);
  void Focus(uint32_t at, bool on);

  const std::string& Contents() const { return text_; }
  bool Save(const std::string& path) const;

 private:
  std::string text_;
  void Line(uint32_t at, const std::string& rest);
};

}  // namespace testkit
