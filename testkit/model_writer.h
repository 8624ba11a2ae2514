// Writer of model files ("BQM0100") for tests: textures, groups with materials, vertices and
// triangles; valid by default, with raw header patches and truncation for hostile variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// Byte offsets of the model header's words.
constexpr size_t kModelTextureCount = 0x0C, kModelTextureStride = 0x10, kModelTextureAt = 0x14;
constexpr size_t kModelGroupCount = 0x18, kModelGroupAt = 0x1C, kModelTableAt = 0x20;
constexpr size_t kModelVertexCount = 0x24, kModelVertexAt = 0x28;
constexpr size_t kModelTriangleCount = 0x2C, kModelTriangleAt = 0x30;

struct ModelGroupSpec {
  uint16_t end = 0;
  uint16_t texture = 0xFFFF;
  // Diffuse, ambient, specular, emissive (r, g, b, a each), then power.
  float material[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct ModelVertexSpec {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
};

class ModelWriter {
 public:
  ModelWriter& Texture(const std::string& name) { textures_.push_back(name); return *this; }
  ModelWriter& Stride(int32_t bytes) { stride_ = bytes; return *this; }
  ModelWriter& Group(const ModelGroupSpec& g) { groups_.push_back(g); return *this; }
  ModelWriter& Group(uint16_t end, uint16_t texture) {
    ModelGroupSpec g;
    g.end = end;
    g.texture = texture;
    return Group(g);
  }
  ModelWriter& Vertex(float x, float y, float z, float u = 0, float v = 0) {
    vertices_.push_back({x, y, z, u, v});
    return *this;
  }
  ModelWriter& Triangle(uint16_t a, uint16_t b, uint16_t c) {
    triangles_.insert(triangles_.end(), {a, b, c});
    return *this;
  }
  // Hostile variants: the magic text (up to 7 characters and a zero), a header word replaced
  // after layout, the file cut to a length.
  ModelWriter& Magic(const std::string& text) { magic_ = text; return *this; }
  ModelWriter& Patch(size_t offset, uint32_t value) { patches_.push_back({offset, value}); return *this; }
  ModelWriter& TruncateTo(size_t bytes) { truncate_ = bytes; return *this; }

  std::vector<uint8_t> Build() const;

 private:
  std::string magic_ = "BQM0100";
  std::vector<std::string> textures_;
  int32_t stride_ = 64;
  std::vector<ModelGroupSpec> groups_;
  std::vector<ModelVertexSpec> vertices_;
  std::vector<uint16_t> triangles_;
  std::vector<std::pair<size_t, uint32_t>> patches_;
  std::optional<size_t> truncate_;
};

// A flat square of two triangles (1 × 1 about the origin in x and z) in one untextured group,
// or with texture 0 when a texture name is given.
ModelWriter SquareModel(const std::string& texture = "");

}  // namespace testkit
