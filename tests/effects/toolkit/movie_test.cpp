// The effect movie over time (which frame each draw shows, when it closes, how the step timer keeps
// time with it) and the surface services beside it: clipped copies, recolouring and the shadow quad.
#include "tests/effects/toolkit/fx_fixture.h"

#include "core/files.h"
#include "testkit/avi.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"

namespace {

// Frame f's picture: red 4f, green 255 - 4f, blue 40 in the top half and 200 in the bottom.
uint32_t FramePixel(int f, bool top) { return (uint32_t)(4 * f) << 16 | (uint32_t)(255 - 4 * f) << 8 | (top ? 40u : 200u); }

// Writes small AVI files whose pictures carry their frame number, draws them through the effect
// movie and reads pixels back to learn which frame was shown.
class MovieTest : public FxTest {
 protected:
  void SetUp() override {
    Open();
    AVI_Init();
  }
  // Closes the movie while the AVI library is still up, because its stream belongs to that
  // library; AVI_Exit comes last to balance SetUp.
  void TearDown() override {
    Fx_CloseMovie();
    FxTest::TearDown();
    AVI_Exit();
  }
  // The assertions return from this helper only, so after a failed write the calling test still
  // runs on.
  static void WriteMovie(const char* name, int frames, int rate, int scale) {
    testkit::AviOptions o;
    o.width = 32, o.height = 24, o.frames = frames, o.rate = rate, o.scale = scale;
    o.picture = [](int f, int, int y) { return FramePixel(f, y < 12); };
    ASSERT_TRUE(testkit::PutGameFile(std::string("movie/") + name + ".txt", {}));
    ASSERT_TRUE(testkit::WriteAvi(testkit::GameDir() + "/movie/" + name + ".avi", o));
  }
  // The frame the back buffer shows, -1 for none of the movie's.
  int Shown() {
    // One point in each half of the 480 rows: a picture drawn upside down matches no frame.
    const uint32_t top = stage_.Pixel(320, 100), bottom = stage_.Pixel(320, 400);
    // Frame 63 is the last whose red, 4 * 63 = 252, still fits its byte, so test movies must stay
    // within 64 frames to be told apart.
    for (int f = 0; f < 64; ++f)
      if (top == FramePixel(f, true) && bottom == FramePixel(f, false)) return f;
    return -1;
  }
  // The buffer is cleared first, so a draw that paints nothing reads as -1 and not as the frame
  // left from the draw before.
  int Draw(DWORD ms) {
    Fx_SetMovieDelta(ms);
    DD_GetBackBuffer()->Fill(nullptr, 0);
    return Fx_DrawMovie(DD_GetBackBuffer());
  }
};

TEST_F(MovieTest, FifteenFramesASecondAdvanceOneAndAHalfPer100MsAndCloseAtTheEnd) {
  WriteMovie("fifteen", 30, 15, 1);
  ASSERT_TRUE(Fx_OpenMovie("fifteen"));
  EXPECT_TRUE(Fx_IsMoviePlaying());
  // Counted as time, 5000 ms would be 75 frames, far past the end of this 30-frame movie.
  ASSERT_EQ(Draw(5000), 1);
  EXPECT_EQ(Shown(), 0) << "the first draw shows frame 0 whatever the step";
  std::vector<int> shown;
  // Each draw adds 1.5 frames and the position is rounded down: 1.5 shows 1, 3 shows 3, 4.5 shows
  // 4, and the nineteenth draw at 28.5 shows 28.
  for (int i = 0; i < 19; ++i) {
    ASSERT_EQ(Draw(100), 1) << i;
    shown.push_back(Shown());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22, 24, 25, 27, 28}));
  // The draw that brings the position to 30 shows the last frame and closes the movie.
  EXPECT_EQ(Draw(100), 1);
  EXPECT_EQ(Shown(), 29);
  EXPECT_EQ(g_FxMovie.stream, nullptr);
  EXPECT_TRUE(Fx_IsMoviePlaying()) << "until the technique closes it";
  EXPECT_EQ(Draw(100), 0);
  EXPECT_EQ(Shown(), -1);
  Fx_CloseMovie();
  EXPECT_FALSE(Fx_IsMoviePlaying());
}

TEST_F(MovieTest, ARateOverAScaleKeepsTimeWithTheStream) {
  WriteMovie("ntsc", 60, 30000, 1001);  // 29.97 frames a second
  ASSERT_TRUE(Fx_OpenMovie("ntsc"));
  // Uses up the first draw, which ignores its step, so that the next ones count from zero.
  Draw(0);
  ASSERT_EQ(Draw(1000), 1);  // 29.97
  EXPECT_EQ(Shown(), 29);
  ASSERT_EQ(Draw(500), 1);  // 44.96
  // 1.5 seconds at 30000 / 1001 is 44.96. A rate cut to 29 would show frame 43 and one rounded to
  // 30 would show 45.
  EXPECT_EQ(Shown(), 44);
  EXPECT_NE(g_FxMovie.stream, nullptr);
}

TEST_F(MovieTest, TheStepTimerKeepsTheOvershootOnlyWhileAMovieIsOpen) {
  WriteMovie("short", 4, 15, 1);
  EffectTiming r = {0, 130, 0};
  // 130 ms passes the 100 ms step either way. Without a movie the extra 30 ms is dropped; with one
  // open it is carried into the next step.
  EXPECT_EQ(Fx_StepWait(&r, 100), 1);
  EXPECT_EQ(r.stepMs, 0u);
  ASSERT_TRUE(Fx_OpenMovie("short"));
  r.stepMs = 130;
  EXPECT_EQ(Fx_StepWait(&r, 100), 1);
  EXPECT_EQ(r.stepMs, 30u);
  Fx_CloseMovie();
  r.stepMs = 130;
  Fx_StepWait(&r, 100);
  EXPECT_EQ(r.stepMs, 0u);
}

TEST_F(MovieTest, WithoutAMovieNothingDrawsAndClosingClearsTheFlag) {
  EXPECT_FALSE(Fx_OpenMovie("absent"));
  EXPECT_FALSE(Fx_IsMoviePlaying());
  EXPECT_EQ(Draw(100), 0);
  // The flag can be set with no stream behind it, and closing must clear it all the same.
  Fx_SetMoviePlaying(1);
  Fx_CloseMovie();
  EXPECT_FALSE(Fx_IsMoviePlaying());
  // The battle's end closes an open movie and frees its surface.
  WriteMovie("left", 4, 15, 1);
  const int surfaces = stage_.Counts().surfaces;
  ASSERT_TRUE(Fx_OpenMovie("left"));
  EXPECT_GT(stage_.Counts().surfaces, surfaces);
  stage_.EndBattle();
  EXPECT_FALSE(Fx_IsMoviePlaying());
  EXPECT_EQ(g_FxMovie.stream, nullptr);
  EXPECT_EQ(stage_.Counts().surfaces, surfaces);
}

TEST_F(MovieTest, CopiesAreClippedToTheDestination) {
  struct Case {
    int x, y;
    bool any;
    RECT rect;
    int toX, toY;
  };
  // Cutting the left or top edge moves the source rectangle in and the target to 0: x = -20 gives
  // left 20. At (600, 450) only 640 - 600 = 40 columns and 480 - 450 = 30 rows are left. The last
  // three lie wholly outside, one of them starting exactly on the bottom edge.
  const Case cases[] = {
      {-20, 10, true, {20, 0, 100, 100}, 0, 10},    {600, 450, true, {0, 0, 40, 30}, 600, 450},
      {-20, -30, true, {20, 30, 100, 100}, 0, 0},   {700, 0, false, {}, 0, 0},
      {-120, 0, false, {}, 0, 0},                   {0, 480, false, {}, 0, 0},
  };
  const SIZE screen = {640, 480};
  for (const Case& c : cases) {
    RECT r = {0, 0, 100, 100};
    int x = c.x, y = c.y;
    EXPECT_EQ(Fx_ClipCopyRect(&screen, &x, &y, &r), c.any) << c.x << "," << c.y;
    if (!c.any) continue;
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
    EXPECT_EQ(x, c.toX);
    EXPECT_EQ(y, c.toY);
  }
  // The copy through device contexts: the source's left half red, its right half green.
  IDDSurface *source = nullptr, *dest = nullptr;
  ASSERT_EQ(DD_CreateSurface(100, 100, 0, &source), S_OK);
  ASSERT_EQ(DD_CreateSurface(640, 480, 0, &dest), S_OK);
  RECT left = {0, 0, 50, 100}, right = {50, 0, 100, 100};
  source->Fill(&left, RGB(255, 0, 0));
  source->Fill(&right, RGB(0, 255, 0));
  dest->Fill(nullptr, RGB(0, 0, 255));
  // Source column 20 lands on x 0, so the red and green halves meet at 50 - 20 = 30 and the copy
  // ends before x 80. Its rows run from 10 to 109.
  EXPECT_EQ(Fx_CopySurfaceGdi(dest, -20, 10, source, nullptr), 1);
  DD_GetBackBuffer()->Blt(nullptr, dest, nullptr, DDBLT_WAIT, nullptr);
  EXPECT_EQ(stage_.Pixel(0, 10), 0xFF0000u);   // source x 20
  EXPECT_EQ(stage_.Pixel(29, 50), 0xFF0000u);  // source x 49
  EXPECT_EQ(stage_.Pixel(30, 50), 0x00FF00u);
  EXPECT_EQ(stage_.Pixel(79, 109), 0x00FF00u);
  EXPECT_EQ(stage_.Pixel(80, 50), 0x0000FFu);
  EXPECT_EQ(stage_.Pixel(10, 110), 0x0000FFu);
  EXPECT_EQ(stage_.Pixel(10, 9), 0x0000FFu);
  RECT part = {40, 0, 60, 10};  // a part across both halves, to the bottom right corner
  // From (630, 475) only 10 columns and 5 rows fit, so source columns 40 to 49 arrive, all of them
  // red.
  EXPECT_EQ(Fx_CopySurfaceGdi(dest, 630, 475, source, &part), 1);
  DD_GetBackBuffer()->Blt(nullptr, dest, nullptr, DDBLT_WAIT, nullptr);
  EXPECT_EQ(stage_.Pixel(639, 479), 0xFF0000u);  // source (49, 4)
  EXPECT_EQ(stage_.Pixel(629, 479), 0x0000FFu);
  // A null source is no failure: it blackens the destination, as the pixel that was red shows
  // below.
  EXPECT_EQ(Fx_CopySurfaceGdi(dest, 0, 0, nullptr, nullptr), 1);
  DD_GetBackBuffer()->Blt(nullptr, dest, nullptr, DDBLT_WAIT, nullptr);
  EXPECT_EQ(stage_.Pixel(0, 10), 0u);
  source->Release();
  dest->Release();
}

TEST_F(MovieTest, SetVertexColorRecoloursEveryVertexAndNothingElse) {
  D3DVERTEXBUFFERDESC desc = {sizeof desc, D3DVBCAPS_SYSTEMMEMORY, D3DFVF_LVERTEX, 7};
  IDirect3DVertexBuffer7* vb = nullptr;
  ASSERT_EQ(g_D3D->direct3D->CreateVertexBuffer(&desc, &vb, 0), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(vb->Lock(DDLOCK_WAIT, &data, nullptr), D3D_OK);
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(data);
  for (int i = 0; i < 7; ++i) v[i] = D3DLVERTEX{(float)i, 2.0f * i, 3.0f, 0, 0x11223344, 0x55667788, 0.5f, 0.25f};
  vb->Unlock();
  // Only the buffer and the colour are passed, so the vertex count of 7 has to come from the
  // buffer itself.
  Fx_SetVertexColor(vb, 0x80FF0000);
  ASSERT_EQ(vb->Lock(DDLOCK_WAIT, &data, nullptr), D3D_OK);
  // The pointer from the first lock ended with its Unlock, so it is taken anew.
  v = static_cast<D3DLVERTEX*>(data);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(v[i].color, 0x80FF0000u) << i;
    EXPECT_EQ(v[i].specular, 0x55667788u);
    EXPECT_EQ(v[i].x, (float)i);
    EXPECT_EQ(v[i].tv, 0.25f);
  }
  vb->Unlock();
  vb->Release();
  Fx_SetVertexColor(nullptr, 0);
}

TEST_F(MovieTest, TheShadowQuadDarkensUnderItAndPutsZAndTheWorldBack) {
  Vec3 centre;
  const Vec3 at(7, 0, -5);
  stage_.Step(16);
  ASSERT_TRUE(Fx_ProjectToScreen(&centre, &at, nullptr, nullptr));
  // The ground must be lit here first, or the black found later would prove nothing.
  ASSERT_NE(stage_.Pixel((int)centre.x, (int)centre.y), 0u);
  TaskSlot* shadow = Fx_ShadowQuad(7, 0, -5, 4);
  ASSERT_NE(shadow, nullptr);
  stage_.Step(16);
  // The white middle of "shadow.bmp" takes everything under it to black.
  EXPECT_EQ(stage_.Pixel((int)centre.x, (int)centre.y), 0u);

  D3DMATRIX found;
  // A world matrix and depth states unlike those the quad draws with, so a missing restore shows.
  Mat_Translation(&found, 1, 2, 3);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &found);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  std::vector<d3d::RecordedCall> log;
  d3d::SetRecorder(g_D3D->device, &log);
  D3D_BeginScene();
  shadow->proc(shadow, TASK_DRAW, 0);
  D3D_EndScene();
  d3d::SetRecorder(g_D3D->device, nullptr);
  // 99 is no value the draw would set, so a quad drawn without switching depth testing off fails
  // the check.
  DWORD z = 0, zWrite = 0, zAtDraw = 99;
  D3DMATRIX now, worldAtDraw{};
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &now);
  D3D_GetRenderState(D3DRENDERSTATE_ZENABLE, &z);
  D3D_GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zWrite);
  bool drawn = false;
  // Keeps the last values set before the quad's own draw, known by its four D3DFVF_LVERTEX
  // vertices; what is set afterwards is the restoring and must not overwrite them.
  for (const d3d::RecordedCall& c : log) {
    if (c.kind == d3d::RecordedCall::kRenderState && c.a == D3DRENDERSTATE_ZENABLE && !drawn) zAtDraw = c.b;
    if (c.kind == d3d::RecordedCall::kTransform && c.a == D3DTRANSFORMSTATE_WORLD && !drawn) worldAtDraw = c.matrix;
    if (c.kind == d3d::RecordedCall::kDraw && c.fvf == D3DFVF_LVERTEX && c.vertexCount == 4) drawn = true;
  }
  EXPECT_TRUE(drawn);
  EXPECT_EQ(zAtDraw, 0u);
  // The quad is placed through the world matrix, whose _41 and _43 hold the x and z it was created
  // with.
  EXPECT_EQ(worldAtDraw._41, 7.0f);
  EXPECT_EQ(worldAtDraw._43, -5.0f);
  EXPECT_EQ(std::memcmp(&now, &found, sizeof now), 0) << "the world it found";
  EXPECT_EQ(z, 1u);
  EXPECT_EQ(zWrite, 1u);
}

}  // namespace
