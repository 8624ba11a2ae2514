// Sprite file writer for tests.
#include "testkit/sprite_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "testkit/bmp.h"

namespace testkit {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, uint16_t(v));
  Put16(out, uint16_t(v >> 16));
}
// Writes exactly width bytes, cutting or zero-filling, so table records keep their fixed size.
void PutField(std::vector<uint8_t>& out, const std::string& s, size_t width) {
  size_t n = std::min(s.size(), width);
  out.insert(out.end(), s.begin(), s.begin() + n);
  out.insert(out.end(), width - n, 0);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace

// Each row ends with FF, and a row of zeros is just that byte. The row 0 0 0 0 0 7 0 0 loses its
// last two zeros and becomes 0F 05 00 07 FF.
std::vector<uint8_t> EncodeAntiMap(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& row : rows) {
    size_t end = row.size();
    while (end > 0 && row[end - 1] == 0) --end;  // trailing zero codes are left out
    for (size_t i = 0; i < end;) {
      size_t run = 0;
      while (i + run < end && row[i + run] == 0 && run < 0xFFFF) ++run;
      // A coded run takes three bytes, so it only saves space from four zeros on. Runs stop at
      // 0xFFFF to fit the count, and the next pass takes up the rest.
      if (run >= 4) {
        out.push_back(0x0F);
        Put16(out, uint16_t(run));
        i += run;
      } else if (run > 0) {
        out.insert(out.end(), run, 0);
        i += run;
      } else {
        out.push_back(row[i++]);
      }
    }
    out.push_back(0xFF);
  }
  return out;
}

SpriteWriter& SpriteWriter::Picture(const std::string& name, const SpritePicture& picture) {
  BmpDesc spec;
  spec.width = picture.width;
  spec.height = picture.height;
  spec.bitCount = 24;
  // The BMP is encoded now, so later changes to the picture have no effect on it.
  extras_.push_back({name, WriteBmp(spec, picture.pixels)});
  return *this;
}

SpriteWriter& SpriteWriter::Extra(const std::string& name, const std::vector<uint8_t>& bytes) {
  extras_.push_back({name, bytes});
  return *this;
}

SpriteWriter& SpriteWriter::Image(const std::string& name, uint32_t kind) {
  images_.push_back({name, kind});
  return *this;
}

SpriteWriter& SpriteWriter::Frame(const SpriteFrameSpec& frame) {
  frames_.push_back(frame);
  return *this;
}

SpriteWriter& SpriteWriter::Anim(const std::string& label, const std::string& script) {
  anims_.push_back({label, script, false, 0, 0});
  return *this;
}

SpriteWriter& SpriteWriter::AnimRaw(const std::string& label, uint16_t offset, uint16_t length) {
  // The empty script adds no text, so the offsets of the other animations do not shift.
  anims_.push_back({label, "", true, offset, length});
  return *this;
}

SpriteWriter& SpriteWriter::Skips(int count) {
  skips_ = count;
  return *this;
}

SpriteWriter& SpriteWriter::Counts(int16_t images, int16_t frames, int16_t skips, int16_t anims) {
  // Replaces only the count words in the header; Build still writes the tables as they were
  // filled.
  counts_ = std::vector<int16_t>{images, frames, skips, anims};
  return *this;
}

// Lays out the magic, four count words, images of 256 bytes, skips of 8, frames of 16, animation
// entries of 36, and last the script texts.
std::vector<uint8_t> SpriteWriter::Build() const {
  std::vector<uint8_t> out;
  // An empty magic_ means the default for the world flag.
  PutField(out, magic_.empty() ? (world_ ? "SPX3" : "SPK3") : magic_, 4);
  if (counts_) {
    for (int16_t c : *counts_) Put16(out, uint16_t(c));
  } else {
    Put16(out, uint16_t(images_.size()));
    Put16(out, uint16_t(frames_.size()));
    Put16(out, uint16_t(skips_));
    Put16(out, uint16_t(anims_.size()));
  }
  for (const ImageSpec& im : images_) {
    PutField(out, im.name, 252);
    Put32(out, im.kind);
  }
  // Skip records stand before the frames, although their count comes after the frame count.
  out.insert(out.end(), size_t(skips_) * 8, 0xEE);
  for (const SpriteFrameSpec& f : frames_) {
    Put16(out, f.image);
    Put16(out, f.pattern);
    for (int16_t v : {f.x, f.y, f.w, f.h, f.ox, f.oy}) Put16(out, uint16_t(v));
  }
  // Scripts follow the tables, one after another.
  size_t text = out.size() + anims_.size() * 36;
  for (const AnimSpec& a : anims_) {
    PutField(out, a.label, 32);
    if (a.raw) {
      Put16(out, a.offset);
      Put16(out, a.length);
    } else {
      Put16(out, uint16_t(text));
      Put16(out, uint16_t(a.script.size()));
      text += a.script.size();
    }
  }
  // Must run in the same order as the entries above, whose offsets assume it.
  for (const AnimSpec& a : anims_) out.insert(out.end(), a.script.begin(), a.script.end());
  // Comes last so that it can cut anywhere, even inside the scripts; it never lengthens the file.
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  return out;
}

bool SpriteWriter::Write(const std::string& path) const { return WriteBytes(path, Build()); }

// Stops at the first failure and leaves the files already written in place.
bool SpriteWriter::WriteAll(const std::string& dir, const std::string& fileName) const {
  if (!Write(dir + "/" + fileName)) return false;
  for (const auto& [name, bytes] : extras_)
    if (!WriteBytes(dir + "/" + name, bytes)) return false;
  return true;
}

}  // namespace testkit
