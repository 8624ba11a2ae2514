// Writer of sprite files for tests: images (by name and blend kind), frames, labelled animation
// scripts, skip records, and hostile variants through raw overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace testkit {

// A picture written beside the sprite file as a 24-bit BMP: pixels 0xRRGGBB, rows top down.
struct SpritePicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Encodes anti-alias code rows (one code byte per column) into the map file's run-length form.
std::vector<uint8_t> EncodeAntiMap(const std::vector<std::vector<uint8_t>>& rows);

struct SpriteFrameSpec {
  uint16_t image = 0;
  uint16_t pattern = 0;
  int16_t x = 0, y = 0, w = 0, h = 0;  // source rectangle in the image
  int16_t ox = 0, oy = 0;              // offset from the sprite's position
};

class SpriteWriter {
 public:
  explicit SpriteWriter(bool world = false) : world_(world) {}

  // The name is written as given, cut to its field; a name that fills the field has no NUL.
  SpriteWriter& Image(const std::string& name, uint32_t kind);
  SpriteWriter& Frame(const SpriteFrameSpec& frame);
  SpriteWriter& Anim(const std::string& label, const std::string& script);
  SpriteWriter& Skips(int count);

  // Files written beside the sprite file by WriteAll: a picture, or any bytes (an anti-alias map).
  SpriteWriter& Picture(const std::string& name, const SpritePicture& picture);
  SpriteWriter& Extra(const std::string& name, const std::vector<uint8_t>& bytes);

  // Hostile variants.
  SpriteWriter& Magic(const std::string& four) { magic_ = four; return *this; }
  SpriteWriter& Counts(int16_t images, int16_t frames, int16_t skips, int16_t anims);
  // An animation entry whose script offset and length are given raw.
  SpriteWriter& AnimRaw(const std::string& label, uint16_t offset, uint16_t length);
  SpriteWriter& TruncateTo(size_t bytes) { truncate_ = bytes; return *this; }

  std::vector<uint8_t> Build() const;
  // Writes the file at a host path; false when it cannot be written.
  bool Write(const std::string& path) const;
  // Writes the sprite file as dir/fileName and every picture and extra file beside it.
  bool WriteAll(const std::string& dir, const std::string& fileName) const;

 private:
  struct ImageSpec { std::string name; uint32_t kind; };
  struct AnimSpec { std::string label; std::string script; bool raw; uint16_t offset, length; };
  bool world_;
  std::string magic_;
  std::vector<ImageSpec> images_;
  std::vector<SpriteFrameSpec> frames_;
  std::vector<AnimSpec> anims_;
  int skips_ = 0;
  std::optional<std::vector<int16_t>> counts_;
  std::optional<size_t> truncate_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extras_;
};

}  // namespace testkit
