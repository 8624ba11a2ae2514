// Writer of model files for tests.
#include "testkit/model_writer.h"

#include <cstring>

#include "testkit/le_bytes.h"

namespace testkit {

// Offsets are worked out before anything is written, each section starting where the previous one
// ends. SquareModel with a texture name gives textures at 52, the group at 116, its table at 196,
// vertices at 200, triangle indices at 328 and 340 bytes in all.
std::vector<uint8_t> ModelWriter::Build() const {
  std::vector<uint8_t> b(0x34, 0);
  memcpy(b.data(), magic_.data(), magic_.size() < 8 ? magic_.size() : 8);
  // A negative stride lays out as zero, while the header still gets the raw value.
  const size_t stride = stride_ > 0 ? (size_t)stride_ : 0;
  const size_t textureAt = 0x34;
  const size_t groupAt = textureAt + textures_.size() * stride;
  const size_t tableAt = groupAt + groups_.size() * 80;
  const size_t vertexAt = tableAt + groups_.size() * 4;
  const size_t triangleAt = vertexAt + vertices_.size() * 32;
  b.resize(triangleAt + triangles_.size() * 2, 0);
  // A name as long as the stride or longer fills its slot and leaves no zero byte.
  for (size_t i = 0; i < textures_.size(); ++i)
    memcpy(&b[textureAt + i * stride], textures_[i].data(), textures_[i].size() < stride ? textures_[i].size() : stride);
  for (size_t g = 0; g < groups_.size(); ++g) {
    PutLE32(&b, groupAt + g * 80, 0x47525031u);  // free bytes: a recognisable tag
    for (int i = 0; i < 17; ++i) PutLEFloat(&b, groupAt + g * 80 + 4 + i * 4, groups_[g].material[i]);
    // End in the low half, texture in the high: end 2 without a texture gives 0xFFFF0002.
    PutLE32(&b, tableAt + g * 4, groups_[g].end | (uint32_t)groups_[g].texture << 16);
  }
  for (size_t i = 0; i < vertices_.size(); ++i) {
    const ModelVertexSpec& v = vertices_[i];
    const float f[8] = {v.x, v.y, v.z, 0, 1, 0, v.u, v.v};
    for (int k = 0; k < 8; ++k) PutLEFloat(&b, vertexAt + i * 32 + k * 4, f[k]);
  }
  for (size_t i = 0; i < triangles_.size(); ++i) {
    b[triangleAt + i * 2] = (uint8_t)triangles_[i];
    b[triangleAt + i * 2 + 1] = (uint8_t)(triangles_[i] >> 8);
  }
  PutLE32(&b, kModelTextureCount, (uint32_t)textures_.size());
  PutLE32(&b, kModelTextureStride, (uint32_t)stride_);
  PutLE32(&b, kModelTextureAt, (uint32_t)textureAt);
  PutLE32(&b, kModelGroupCount, (uint32_t)groups_.size());
  PutLE32(&b, kModelGroupAt, (uint32_t)groupAt);
  PutLE32(&b, kModelTableAt, (uint32_t)tableAt);
  PutLE32(&b, kModelVertexCount, (uint32_t)vertices_.size());
  PutLE32(&b, kModelVertexAt, (uint32_t)vertexAt);
  PutLE32(&b, kModelTriangleCount, (uint32_t)(triangles_.size() / 3));
  PutLE32(&b, kModelTriangleAt, (uint32_t)triangleAt);
  // Patches follow the real header words so that they win, and precede the cut, which can only
  // shorten the file.
  for (const auto& p : patches_) PutLE32(&b, p.first, p.second);
  if (truncate_ && *truncate_ < b.size()) b.resize(*truncate_);
  return b;
}

ModelWriter SquareModel(const std::string& texture) {
  ModelWriter w;
  if (!texture.empty()) w.Texture(texture);
  w.Vertex(-0.5f, 0, -0.5f, 0, 1).Vertex(-0.5f, 0, 0.5f, 0, 0).Vertex(0.5f, 0, -0.5f, 1, 1).Vertex(0.5f, 0, 0.5f, 1, 0);
  // Both triangles share the edge 1-2 and wind the same way.
  w.Triangle(0, 1, 2).Triangle(2, 1, 3);
  w.Group(2, texture.empty() ? 0xFFFF : 0);
  return w;
}

}  // namespace testkit
