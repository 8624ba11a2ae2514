// Quad lists through the device's recorder: the indices of the shown quads, SetShown's edges,
// Resize keeping vertices and the shown set, the 2D form's depth rewrite, and the helpers.
#include <cstring>

#include "battle/screen/quad_list.h"
#include "tests/battle/screen/fixture.h"

namespace {

class QuadListTest : public ScreenTest {
 protected:
  std::vector<d3d::RecordedCall> log_;
  void SetUp() override { Open(32); }

  // Draws the list inside a scene and returns the draw call it made (null when none).
  const d3d::RecordedCall* DrawOnce(IQuadList* list, float z, BOOL* result = nullptr) {
    log_.clear();
    d3d::SetRecorder(g_D3D->device, &log_);
    D3D_BeginScene();
    const BOOL r = list->Draw(z);
    D3D_EndScene();
    d3d::SetRecorder(g_D3D->device, nullptr);
    if (result) *result = r;
    for (const d3d::RecordedCall& c : log_)
      if (c.kind == d3d::RecordedCall::kDraw) return &c;
    return nullptr;
  }
  static std::vector<WORD> Records(std::initializer_list<int> quads) {
    std::vector<WORD> out;
    for (int q : quads)
      for (int k : {0, 1, 2, 1, 3, 2}) out.push_back((WORD)(4 * q + k));
    return out;
  }
  static D3DTLVERTEX Vertex(const d3d::RecordedCall* c, int i) {
    D3DTLVERTEX v;
    std::memcpy(&v, c->vertices.data() + sizeof v * i, sizeof v);
    return v;
  }
};

TEST_F(QuadListTest, TheShownQuadsAreDrawnInAscendingOrder) {
  IQuadList2D list;
  ASSERT_TRUE(list.Create(3));
  EXPECT_EQ(list.GetCapacity(), 3u);
  const d3d::RecordedCall* c = DrawOnce(&list, 0.0f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->primitive, (D3DPRIMITIVETYPE)D3DPT_TRIANGLELIST);
  EXPECT_EQ(c->fvf, (DWORD)D3DFVF_TLVERTEX);
  EXPECT_EQ(c->vertexCount, 12u);
  EXPECT_EQ(c->indices, Records({0, 1, 2}));
  const D3DTLVERTEX v = Vertex(c, 5);
  EXPECT_EQ(v.rhw, 1.0f);
  EXPECT_EQ(v.color, 0xFFFFFFFFu);

  // (quad, shown) steps and the records they leave.
  struct Step {
    int quad;
    BOOL shown;
    BOOL result;
    std::vector<WORD> drawn;
  };
  const Step steps[] = {
      {1, FALSE, TRUE, Records({0, 2})},     {1, FALSE, TRUE, Records({0, 2})},
      {1, TRUE, TRUE, Records({0, 1, 2})},   {1, TRUE, TRUE, Records({0, 1, 2})},
      {3, TRUE, FALSE, Records({0, 1, 2})},  {0, FALSE, TRUE, Records({1, 2})},
      {2, FALSE, TRUE, Records({1})},        {0, TRUE, TRUE, Records({0, 1})},
      {-1, FALSE, TRUE, {}},                 {2, TRUE, TRUE, Records({2})},
      {-1, TRUE, TRUE, Records({0, 1, 2})},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "SetShown(" << s.quad << ", " << s.shown << ")");
    EXPECT_EQ(list.SetShown(s.quad, s.shown), s.result);
    BOOL drew = FALSE;
    const d3d::RecordedCall* d = DrawOnce(&list, 0.0f, &drew);
    if (s.drawn.empty()) {
      EXPECT_EQ(d, nullptr);  // nothing shown: no draw call at all
      EXPECT_FALSE(drew);
    } else {
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(drew);
      EXPECT_EQ(d->indices, s.drawn);
    }
  }
}

TEST_F(QuadListTest, WithoutABufferNothingIsDrawn) {
  IQuadList2D list;
  EXPECT_FALSE(list.SetShown(0, TRUE));
  EXPECT_EQ(DrawOnce(&list, 0.5f), nullptr);
  EXPECT_EQ(list.Lock(DDLOCK_WAIT, nullptr), nullptr);
  EXPECT_FALSE(list.Unlock());
  ASSERT_TRUE(list.Create(2));
  list.Free();
  EXPECT_EQ(list.GetCapacity(), 0u);
  EXPECT_EQ(list.buffer, nullptr);
  EXPECT_EQ(DrawOnce(&list, 0.5f), nullptr);
}

TEST_F(QuadListTest, ResizeKeepsTheVerticesAndTheShownSet) {
  IQuadList3D list;
  ASSERT_TRUE(list.Create(16));
  auto* v = static_cast<D3DLVERTEX*>(list.Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
  ASSERT_NE(v, nullptr);
  for (int q = 0; q < 16; ++q) list.SetXY(v + 4 * q, (float)q, 1.0f, q + 0.5f, 2.0f);
  list.Unlock();
  list.SetShown(5, FALSE);

  ASSERT_TRUE(list.Resize(24));
  EXPECT_EQ(list.GetCapacity(), 24u);
  EXPECT_EQ(list.shownCount, 15u);
  const d3d::RecordedCall* c = DrawOnce(&list, 0.0f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->fvf, (DWORD)D3DFVF_LVERTEX);
  EXPECT_EQ(c->vertexCount, 96u);
  EXPECT_EQ(c->indices, Records({0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  for (int q = 0; q < 24; ++q) {
    D3DLVERTEX tl, br;
    std::memcpy(&tl, c->vertices.data() + sizeof tl * 4 * q, sizeof tl);
    std::memcpy(&br, c->vertices.data() + sizeof br * (4 * q + 3), sizeof br);
    SCOPED_TRACE(q);
    // Grown quads keep the initial vertex.
    EXPECT_EQ(tl.x, q < 16 ? (float)q : 0.0f);
    EXPECT_EQ(br.x, q < 16 ? q + 0.5f : 0.0f);
    EXPECT_EQ(br.y, q < 16 ? 2.0f : 0.0f);
    EXPECT_EQ(tl.color, 0xFFFFFFFFu);
  }
  // Quads 16 to 23 show only when asked.
  EXPECT_TRUE(list.SetShown(20, TRUE));
  EXPECT_EQ(DrawOnce(&list, 0.0f)->indices.size(), 16u * 6);

  // Shrinking drops the records of quads past the new end.
  ASSERT_TRUE(list.Resize(4));
  EXPECT_EQ(list.shownCount, 4u);
  EXPECT_EQ(DrawOnce(&list, 0.0f)->indices, Records({0, 1, 2, 3}));

  // A list without a buffer is created by Resize.
  IQuadList3D fresh;
  ASSERT_TRUE(fresh.Resize(2));
  EXPECT_EQ(fresh.shownCount, 2u);
}

TEST_F(QuadListTest, The2DFormRewritesDepthsOnlyWhenTheyChange) {
  IQuadList2D list;
  ASSERT_TRUE(list.Create(2));
  const d3d::RecordedCall* c = DrawOnce(&list, 0.5f);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Vertex(c, i).sz, 0.5f);

  // A depth written behind the list's back survives a second draw at the same depth.
  auto* v = static_cast<D3DTLVERTEX*>(list.Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
  list.SetRect(v, 1, 2, 3, 4, 0.25f);
  list.Unlock();
  c = DrawOnce(&list, 0.5f);
  EXPECT_EQ(Vertex(c, 0).sz, 0.25f);
  EXPECT_EQ(Vertex(c, 3).sx, 3.0f);
  EXPECT_EQ(Vertex(c, 3).sy, 4.0f);
  EXPECT_EQ(Vertex(c, 4).sz, 0.5f);

  // After a Resize the same depth is written again, into every vertex.
  ASSERT_TRUE(list.Resize(3));
  c = DrawOnce(&list, 0.5f);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Vertex(c, i).sz, 0.5f);
  EXPECT_EQ(Vertex(c, 3).sx, 3.0f);  // positions kept
  list.Free();
  EXPECT_EQ(list.depth, 0.0f);
}

TEST_F(QuadListTest, HelpersWriteTheFourCornersInOrder) {
  IQuadList2D list;
  ASSERT_TRUE(list.Create(1));
  IDDSurface* tex = g_ImageCache.Create(IMAGE_TEXTURE, 64, 32, 0);
  ASSERT_NE(tex, nullptr);
  auto* v = static_cast<D3DTLVERTEX*>(list.Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
  ASSERT_NE(v, nullptr);
  list.SetUVPixels(v, tex, 16, 8, 32, 16);  // the texture is 64 x 64
  EXPECT_EQ(v[0].tu, 0.25f);
  EXPECT_EQ(v[0].tv, 0.125f);
  EXPECT_EQ(v[1].tu, 0.5f);
  EXPECT_EQ(v[1].tv, 0.125f);
  EXPECT_EQ(v[2].tu, 0.25f);
  EXPECT_EQ(v[2].tv, 0.25f);
  EXPECT_EQ(v[3].tu, 0.5f);
  list.SetUVPixels(v, nullptr, 0, 0, 64, 64);  // nothing without a surface
  EXPECT_EQ(v[3].tu, 0.5f);
  const D3DVECTOR p[4] = {{1, 2, 9}, {3, 4, 9}, {5, 6, 9}, {7, 8, 9}};
  list.SetCorners(v, &p[0], &p[1], &p[2], &p[3], 0.75f);
  list.Offset(v, 10, 20, 0.125f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].sx, p[i].x + 10);
    EXPECT_EQ(v[i].sy, p[i].y + 20);
    EXPECT_EQ(v[i].sz, 0.875f);
  }
  list.SetRect(nullptr, 0, 0, 1, 1, 0);  // null vertices are ignored
  list.Unlock();
  tex->Release();
}

}  // namespace
