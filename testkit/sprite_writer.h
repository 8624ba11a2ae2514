// Writer of sprite files for tests: images (by name and blend kind), frames, labelled animation
// scripts, skip records, and hostile variants through raw overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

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

  // Hostile variants.
  SpriteWriter& Magic(const std::string& four) { magic_ = four; return *this; }
  SpriteWriter& Counts(int16_t images, int16_t frames, int16_t skips, int16_t anims);
  // An animation entry whose script offset and length are given raw.
  SpriteWriter& AnimRaw(const std::string& label, uint16_t offset, uint16_t length);
  SpriteWriter& TruncateTo(size_t bytes) { truncate_ = bytes; return *this; }

  std::vector<uint8_t> Build() const;
  // Writes the file at a host path; false when it cannot be written.
  bool Write(const std::string& path) const;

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
};

}  // namespace testkit
