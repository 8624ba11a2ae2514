// The basic gadgets: label life and text, the control gadgets' frame geometry and colour, the
// frame gadget's paint relay, the menu gadget's results and enabling in a gadget list, the image
// gadget's 2D blit and 3D quad at a projected point, and the callback gadget.
#include <cmath>
#include <cstring>

#include "battle/screen/basic_gadgets.h"
#include "battle/screen/battle_link.h"
#include "battle/screen/quad_list.h"
#include "testkit/battle_screen.h"
#include "tests/battle/screen/fixture.h"
#include "ui/frame.h"
#include "ui/menu.h"

namespace {

// Equal channels make the byte order of the fill colour irrelevant, and 0x80 is exact in both 5
// and 6 bits, so the ground reads back as 0x808080 at 16 bits as well as at 32.
constexpr uint32_t kGround = 0x808080;

// The test parameter is the desktop depth, so each TEST_P body runs once per depth and has to hold
// for 565 and 8888 pixels alike.
class GadgetTest : public ScreenTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Open(GetParam());
    ASSERT_TRUE(testkit::WriteSystemPicture(testkit::GameDir()));
    Back()->Fill(nullptr, kGround);
  }
  static IDDSurface* Back() { return DD_GetBackBuffer(); }
  // The frames as the frame routine draws them, over a fresh ground each time.
  static void DrawFrames(DWORD ms = 16) {
    // Frames build their interior from what is already on the back buffer, so without this fill a
    // second draw would work on the output of the first.
    Back()->Fill(nullptr, kGround);
    IFrame::DrawAll(ms);
  }
  void Pump() {
    MSG m;
    // PM_REMOVE with PeekMessage empties the queue and returns at once when nothing is left, where
    // GetMessage would block the test.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // Queues one host event and pumps it straight away, so the window procedures have already run
  // when this returns and the caller can check the results on the next line.
  void Mouse(host::EventType type, int x, int y, int button) {
    host::Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    host_.PushEvent(e);
    Pump();
  }
  std::string SystemPath() const { return ResolvePath(3, "system.bmp"); }
};

TEST_P(GadgetTest, LabelLifeCountsDownAndKillsTheLabel) {
  struct Case {
    DWORD life;
    std::vector<DWORD> updates;
    std::vector<bool> deadAfter;
    DWORD lifeAfter;
  };
  // A label dies only when an update exceeds the life it has left. With 1000, an update of 600
  // leaves 400 and the next 600 kills it; an update of exactly 1000 leaves 0 and the label lives
  // on until a further nonzero update. A dead label's life reads 0xFFFFFFFF, the same value that
  // means no limit, so GetLife alone can't tell the two apart.
  const Case cases[] = {
      {1000, {600, 600}, {false, true}, 0xFFFFFFFFu},
      {1000, {1000, 1}, {false, true}, 0xFFFFFFFFu},
      {1000, {1000, 0}, {false, false}, 0},
      {0xFFFFFFFFu, {5000, 0xFFFFFFF0u}, {false, false}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.life);
    ILabelGadget label;
    EXPECT_EQ(label.mask, (DWORD)GADGET_UPDATE);
    EXPECT_EQ(label.user, kLabelGadgetKind);
    EXPECT_EQ(label.GetLife(), 0xFFFFFFFFu);
    label.SetLife(c.life);
    for (size_t i = 0; i < c.updates.size(); ++i) {
      label.Update(c.updates[i]);
      EXPECT_EQ(!!label.IsDead(), c.deadAfter[i]) << "after update " << i;
    }
    EXPECT_EQ(label.GetLife(), c.lifeAfter);
    // Dying also clears the mask, so the GADGET_UPDATE bit that a new label starts with is gone.
    if (label.IsDead()) {
      EXPECT_EQ(label.mask, 0u);
    }
  }
}

TEST_P(GadgetTest, ControlGadgetsSitTwelvePixelsBelowTheirFrame) {
  // Until Create has made a frame, the getters report failure or zero and the setters refuse.
  IFrameGadget g;
  LONG x = -1, y = -1;
  EXPECT_FALSE(g.GetPos(&x, &y));
  EXPECT_FALSE(g.SetPos(1, 2));
  EXPECT_EQ(g.GetWidth(), 0);
  EXPECT_EQ(g.GetColour(), 0u);
  EXPECT_FALSE(g.SetColour(0x123456));
  EXPECT_FALSE(g.GetSize(&x, &y));

  // The gadget's y is its frame's y plus 12: asking for 112 puts the frame at 100, while x passes
  // through unchanged. The last two arguments are a size in tiles, not pixels.
  ASSERT_TRUE(g.Create(100, 112, 4, 2));
  ASSERT_NE(g.frame, nullptr);
  EXPECT_EQ(g.frame->x, 100);
  EXPECT_EQ(g.frame->y, 100);
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_FRAMES].GetCount(), 1);
  ASSERT_TRUE(g.GetPos(&x, &y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 112);
  // Either output pointer may be null when the caller wants just one coordinate.
  EXPECT_TRUE(g.GetPos(nullptr, &y));
  EXPECT_TRUE(g.SetPos(10, 112));
  EXPECT_EQ(g.frame->x, 10);
  EXPECT_EQ(g.frame->y, 100);
  EXPECT_EQ(g.GetX(), 10);
  EXPECT_EQ(g.GetY(), 112);

  // The frame keeps its interior colour XOR 0xFFFFFF, and so does GetColour.
  EXPECT_EQ(g.GetColour(), 0xB0B0B0u ^ 0xFFFFFFu);
  // Setting and getting don't round-trip: 0x102030 goes in and 0xEFDFCF comes out. Passing
  // GetColour's value back to SetColour would therefore invert the colour.
  EXPECT_TRUE(g.SetColour(0x102030));
  EXPECT_EQ(g.GetColour(), 0x102030u ^ 0xFFFFFFu);
  EXPECT_TRUE(g.SetSize(6, 3));
  EXPECT_EQ(g.GetWidth(), 6);
  EXPECT_EQ(g.GetHeight(), 3);
  g.SetVisible(0);
  EXPECT_FALSE(g.frame->IsShown());
  EXPECT_EQ(g.IsVisible(), 0);

  // Free unregisters and deletes the frame.
  g.Free();
  EXPECT_EQ(g.frame, nullptr);
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_FRAMES].GetCount(), 0);
  // Freeing must also empty the frame's slot, or the slot table would keep a pointer to a deleted
  // frame.
  for (IFrame* f : g_FrameSlots) EXPECT_EQ(f, nullptr);
}

int g_paints = 0;
BOOL CountingPaint(IDDSurface* target, DWORD ms, void* context, IFrameGadget* gadget) {
  ++g_paints;
  EXPECT_EQ(target, DD_GetBackBuffer());
  // 16 is the default of DrawFrames, so this checks that the frame time reaches the callback
  // unchanged.
  EXPECT_EQ(ms, 16u);
  EXPECT_EQ(context, (void*)&g_paints);
  EXPECT_NE(gadget, nullptr);
  return TRUE;
}

TEST_P(GadgetTest, TheFrameGadgetsCallbackPaintsEveryFrame) {
  IFrameGadget g;
  ASSERT_TRUE(g.Create(50, 62, 3, 1));
  // The mask stays 0 because painting doesn't come through a gadget list: the frame calls its
  // handler, which SetCallback installs and a null callback removes.
  EXPECT_EQ(g.mask, 0u);
  EXPECT_EQ(g.frame->handler, nullptr);
  // The counter is a global that outlives the test, so it is reset for the run at each depth.
  g_paints = 0;
  g.SetCallback(CountingPaint, &g_paints);
  DrawFrames();
  DrawFrames();
  EXPECT_EQ(g_paints, 2);
  // The interior is taken afresh every frame: a new ground shows through the next frame.
  Back()->Fill(nullptr, RGB(0, 0, 0xF8));
  // DrawAll is called directly because DrawFrames would first paint the grey ground over the blue
  // one.
  IFrame::DrawAll(16);
  const uint32_t blueInside = Rgb(Back(), 50 + 30, 50 + 30);
  EXPECT_NE(blueInside & 0xFF, 0u);
  DrawFrames();
  EXPECT_NE(Rgb(Back(), 80, 80), blueInside);
  // Two calls of DrawFrames, the direct DrawAll and the last DrawFrames make four paints.
  EXPECT_EQ(g_paints, 4);
  g.SetCallback(nullptr, nullptr);
  EXPECT_EQ(g.frame->handler, nullptr);
  DrawFrames();
  EXPECT_EQ(g_paints, 4);
  g.Reset();
  EXPECT_EQ(g.paint, nullptr);
}

TEST_P(GadgetTest, AutoSizedLabelsTakeHalfTheirTextLengthInTiles) {
  ILabelGadget a;
  ASSERT_TRUE(a.CreateAutoSize(20, 40, "123456789"));
  // The width is the text length in bytes divided by two, rounded down: 9 characters give 4 tiles,
  // "ab" gives 1 and 100 characters give 50.
  EXPECT_EQ(a.GetWidth(), 4);
  EXPECT_EQ(a.GetHeight(), 1);
  EXPECT_STREQ(a.text, "123456789");
  ASSERT_TRUE(a.SetText("ab"));
  EXPECT_EQ(a.GetWidth(), 1);
  ASSERT_TRUE(a.SetText(nullptr));  // the empty text leaves the size
  EXPECT_STREQ(a.text, "");
  EXPECT_EQ(a.GetWidth(), 1);
  // A longer text grows the buffer.
  const std::string longText(100, 'x');
  ASSERT_TRUE(a.SetText(longText.c_str()));
  EXPECT_EQ(a.GetWidth(), 50);
  // 100 characters plus the terminating zero need at least 101 bytes.
  EXPECT_GE(a.textCapacity, 101u);

  ILabelGadget f;
  // A fixed label keeps the width it is given, here 29 tiles for 9 characters, and y 12 puts its
  // frame at the top edge of the screen.
  ASSERT_TRUE(f.CreateFixed(8, 12, 29, "123456789"));
  EXPECT_EQ(f.GetWidth(), 29);
  EXPECT_EQ(f.frame->y, 0);
  // The bold font is made from the shared template by the first label.
  EXPECT_EQ(g_LabelFont.lfWeight, FW_BOLD);
  EXPECT_EQ(g_LabelFont.lfCharSet, g_TextFont.lfCharSet);
}

TEST_P(GadgetTest, ALabelsTextIsDrawnAtTheFramesCorner) {
  // Shift-JIS: a kana word and half-width digits.
  const char text[] = "\x83\x65\x83\x58\x83\x67 123";
  ILabelGadget label;
  // y 212 puts the frame's top at 200, which is where the captured area of 240 by 72 pixels
  // starts.
  ASSERT_TRUE(label.CreateFixed(100, 212, 10, text));
  DrawFrames();
  std::vector<uint32_t> drawn;
  for (int y = 200; y < 272; ++y)
    for (int x = 100; x < 340; ++x) drawn.push_back(Px(Back(), x, y));

  // The same frame without text, then the text drawn as the painter should.
  ASSERT_TRUE(label.SetText(""));
  DrawFrames();
  IDDSurface* back = Back();
  back->SetFont(&g_LabelFont, 20);
  back->SetTextColor(0xFFFFFF);
  back->SetBkMode(TRANSPARENT);
  // The text goes through "%s" so that a percent sign in it would not be read as a format. The
  // position is 20 pixels right of and 26 below the frame's corner.
  IDDSurface::DrawText(back, 100 + 20, 200 + 26, "%s", text);
  back->ReleaseFont();
  std::vector<uint32_t> expected;
  int white = 0;
  for (int y = 200; y < 272; ++y)
    for (int x = 100; x < 340; ++x) {
      expected.push_back(Px(back, x, y));
      // Full white reads back as 0xF8FCF8 from a 565 surface, because Rgb leaves the missing low
      // bits zero.
      white += Rgb(back, x, y) == (bits_ == 16 ? 0xF8FCF8u : 0xFFFFFFu);
    }
  EXPECT_GT(white, 40);  // the text is there to compare
  EXPECT_TRUE(drawn == expected);
}

struct MenuResult {
  DWORD result;
  LONG hover;
};
std::vector<MenuResult> g_results;
BOOL RecordResult(DWORD result, LONG hover, void* context, IMenuGadget*) {
  EXPECT_EQ(context, (void*)&g_results);
  g_results.push_back({result, hover});
  return TRUE;
}

// A plain gadget that can sit on top of the menu gadget.
class Cover : public IGadget2D {
 public:
  // Asking for messages is what makes this gadget take them from the list once it lies on top.
  Cover() { mask = GADGET_MESSAGES; }
  LRESULT OnMessage(HWND, UINT, WPARAM, LPARAM) override {
    ++heard;
    // 1 means the message was not consumed; the list hands this value back from DispatchMessage.
    return 1;
  }
  int heard = 0;
};

char kAttack[] = "Attack", kGuard[] = "Guard";

TEST_P(GadgetTest, TheMenuGadgetReportsChoicesOnlyWhileOnTopAndEnabled) {
  MenuItem items[2];
  MenuItem_InitText(&items[0], kAttack);
  MenuItem_InitText(&items[1], kGuard);
  IGadgetList list;
  auto* g = new IMenuGadget();
  // -1 stands for no row hovered, which is also the answer before a menu exists.
  EXPECT_EQ(g->GetHover(), -1);
  EXPECT_FALSE(g->SetHover(0));
  ASSERT_TRUE(g->Create(window_, 100, 112, 10, 2, 2, items, RecordResult, &g_results));
  ASSERT_NE(g->GetMenu(), nullptr);
  EXPECT_EQ(g->frame, &g->GetMenu()->frame);
  EXPECT_EQ(g->frame->y, 100);
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_MENUS].GetCount(), 1);
  // Not active yet: disabled (and so hidden).
  EXPECT_FALSE(IsWindowEnabled(g->GetMenu()->listWindow));
  // Adding at -1 puts the gadget on top of the list, and being on top is what enables the menu's
  // window and shows its frame.
  list.Add(g, -1);
  EXPECT_TRUE(IsWindowEnabled(g->GetMenu()->listWindow));
  EXPECT_TRUE(g->frame->IsShown());
  EXPECT_EQ(GetFocus(), window_);

  // A right button released over the battle window: result 3 once, consumed.
  g_results.clear();
  EXPECT_EQ(list.DispatchMessage(window_, WM_RBUTTONUP, 0, MAKELPARAM(500, 400)), 0);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].result, 3u);
  // The battle window's left button is not the menu's business: the message passes with 1 and no
  // result is recorded.
  EXPECT_EQ(list.DispatchMessage(window_, WM_LBUTTONUP, 0, 0), 1);
  EXPECT_EQ(g_results.size(), 1u);

  // A left click on the second row reports result 2 with that row hovered.
  g_results.clear();
  // From the frame's top at 100, 24 pixels of border and 24 of the first row are skipped, then 10
  // more land inside the second row, at y 158.
  const int rowX = 140, rowY = 100 + 24 + 24 + 10;
  Mouse(host::EventType::MouseMove, rowX, rowY, host::kLeft);
  Mouse(host::EventType::MouseDown, rowX, rowY, host::kLeft);
  Mouse(host::EventType::MouseUp, rowX, rowY, host::kLeft);
  ASSERT_FALSE(g_results.empty());
  EXPECT_EQ(g_results.front().result, 1u);  // the hover change came first
  EXPECT_EQ(g_results.back().result, 2u);
  EXPECT_EQ(g_results.back().hover, 1);
  EXPECT_EQ(g->GetHover(), 1);

  // Covered by another gadget: the menu is disabled and the message goes to the cover.
  auto* cover = new Cover();
  list.Add(cover, -1);
  EXPECT_FALSE(IsWindowEnabled(g->GetMenu()->listWindow));
  g_results.clear();
  EXPECT_EQ(list.DispatchMessage(window_, WM_RBUTTONUP, 0, 0), 1);
  EXPECT_EQ(cover->heard, 1);
  EXPECT_TRUE(g_results.empty());

  // On top again but not enabled: nothing is reported and nothing consumed.
  list.Add(g, -1);
  EXPECT_TRUE(IsWindowEnabled(g->GetMenu()->listWindow));
  g->SetEnabled(FALSE);
  EXPECT_FALSE(g->IsEnabled());
  EXPECT_FALSE(IsWindowEnabled(g->GetMenu()->listWindow));
  EXPECT_EQ(list.DispatchMessage(window_, WM_RBUTTONUP, 0, 0), 1);
  EXPECT_TRUE(g_results.empty());
  g->SetEnabled(TRUE);
  EXPECT_TRUE(g->SetHover(0));
  EXPECT_EQ(g->GetHover(), 0);
  EXPECT_TRUE(g->SetHighlightColour(0x00F8F8));
  EXPECT_EQ(g->GetMenu()->highlightColour, 0x00F8F8u);

  // Before each draw the menu shows only while its frame is shown; other events pass.
  IMenu* m = g->GetMenu();
  // The handler is static and finds its gadget through the last argument, so it can be called here
  // without drawing. Returning FALSE for MENU_BEFORE_DRAW suppresses the draw.
  EXPECT_TRUE(IMenuGadget::MenuEventHandler(m, MENU_BEFORE_DRAW, 0, (UINT_PTR)g));
  g->SetVisible(0);
  EXPECT_FALSE(IMenuGadget::MenuEventHandler(m, MENU_BEFORE_DRAW, 0, (UINT_PTR)g));
  EXPECT_TRUE(IMenuGadget::MenuEventHandler(m, MENU_LEFT_DOWN, 0, (UINT_PTR)g));
  // With no gadget in the last argument the event simply passes.
  EXPECT_TRUE(IMenuGadget::MenuEventHandler(m, MENU_LEFT_CLICK, 0, 0));
  g->SetCallback(nullptr, nullptr);
  EXPECT_TRUE(IMenuGadget::MenuEventHandler(m, MENU_RIGHT_UP, 0, (UINT_PTR)g));

  // Freeing the list deletes the menu through the group.
  list.Free();
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_MENUS].GetCount(), 0);
}

TEST_P(GadgetTest, ATwoDimensionalImageBlitsAtTheTruncatedProjectionPlusTheOffset) {
  FlatCamera();
  IImageGadget g(0);
  EXPECT_EQ(g.mask, (DWORD)GADGET_DRAW2D);
  const RECT r = {testkit::kMarker.left, testkit::kMarker.top, testkit::kMarker.right, testkit::kMarker.bottom};
  const POINT hot = {48, 40};
  // The point projects to (320.7, 240.2) and truncates to (320, 240). Subtracting the hot spot
  // (48, 40) puts the picture's corner at (272, 200); rounding x to 321 instead would shift it by
  // a pixel and fail the comparison.
  const Vec3 at = WorldAt(320.7, 240.2);
  ASSERT_TRUE(g.Load(&at, SystemPath().c_str(), &r, &hot));
  const uint32_t ground = Rgb(Back(), 0, 0);
  g.Draw2D(Back());
  int w = 0, h = 0;
  const std::vector<uint32_t> sys = testkit::SystemPixels(false, &w, &h);
  int differ = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint32_t want = sys[(size_t)(r.top + y) * w + r.left + x];
      const uint32_t got = Rgb(Back(), 272 + x, 200 + y);
      // Zero pixels in the source are transparent, so the ground is expected there.
      differ += got != (want ? want : ground);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(Rgb(Back(), 271, 210), ground);
  EXPECT_EQ(Rgb(Back(), 320, 199), ground);
  EXPECT_EQ(Rgb(Back(), 320, 240), ground);

  // Hidden, or projected behind the eye: nothing.
  Back()->Fill(nullptr, kGround);
  g.SetVisible(0);
  g.Draw2D(Back());
  g.SetVisible(1);
  // Under the flat camera w equals z, so this point has w = -1 and the next one has w = 0, which
  // can't be divided by.
  g.position = Vec3(0.0f, 0.0f, -1.0f);
  g.Draw2D(Back());
  g.position = Vec3(0.0f, 0.0f, 0.0f);
  g.Draw2D(Back());
  for (int y = 150; y < 300; y += 7)
    for (int x = 220; x < 420; x += 7) ASSERT_EQ(Rgb(Back(), x, y), ground);
}

TEST_P(GadgetTest, AtWholePixelsTheQuadEqualsTheBlit) {
  FlatCamera();
  const RECT r = {testkit::kMarker.left, testkit::kMarker.top, testkit::kMarker.right, testkit::kMarker.bottom};
  const POINT hot = {24, 40};
  const Vec3 at = WorldAt(300, 260);
  IImageGadget flat(0);
  ASSERT_TRUE(flat.Load(&at, SystemPath().c_str(), &r, &hot));
  flat.Draw2D(Back());
  std::vector<uint32_t> blit;
  for (int y = 210; y < 270; ++y)
    for (int x = 260; x < 340; ++x) blit.push_back(Px(Back(), x, y));

  Back()->Fill(nullptr, kGround);
  IGadgetList list;
  auto* quad = new IImageGadget(1);
  EXPECT_EQ(quad->mask, (DWORD)GADGET_LAYER0);
  ASSERT_TRUE(quad->Load(&at, SystemPath().c_str(), &r, &hot));
  // The far extents run from the hot spot to the picture's right and bottom edges: 48 - 24 = 24
  // and 40 - 40 = 0.
  EXPECT_EQ(quad->farX, 24.0f);
  EXPECT_EQ(quad->farY, 0.0f);
  list.Add(quad, -1);
  std::vector<d3d::RecordedCall> log;
  d3d::SetRecorder(g_D3D->device, &log);
  testkit::ScreenPass_Draw3D(&list);
  // The recorder writes into the local log, so it is detached before the log is read and before it
  // goes out of scope.
  d3d::SetRecorder(g_D3D->device, nullptr);
  std::vector<uint32_t> drawn;
  for (int y = 210; y < 270; ++y)
    for (int x = 260; x < 340; ++x) drawn.push_back(Px(Back(), x, y));
  EXPECT_TRUE(drawn == blit);
  int marker = 0;
  // Pixel (5, 5) is plain ground. Counting the pixels that differ from it shows that the equality
  // above didn't just compare two empty areas.
  for (uint32_t p : drawn) marker += p != Px(Back(), 5, 5);
  EXPECT_GT(marker, 500);

  // The quad's vertices sit at the list depth of their gadget, the texture is unbound after.
  int draws = 0;
  for (const d3d::RecordedCall& c : log) {
    if (c.kind != d3d::RecordedCall::kDraw) continue;
    ++draws;
    D3DTLVERTEX v;
    std::memcpy(&v, c.vertices.data(), sizeof v);
    EXPECT_FLOAT_EQ(v.sz, 0.99999f);
    // The hot spot (24, 40) taken from the projected point (300, 260) gives the first vertex (276,
    // 220), with no half-pixel shift.
    EXPECT_EQ(v.sx, 276.0f);
    EXPECT_EQ(v.sy, 220.0f);
  }
  EXPECT_EQ(draws, 1);
  ASSERT_FALSE(log.empty());

  // A point behind the eye makes no draw call.
  quad->position = Vec3(0.1f, 0.1f, -2.0f);
  log.clear();
  d3d::SetRecorder(g_D3D->device, &log);
  testkit::ScreenPass_Draw3D(&list);
  d3d::SetRecorder(g_D3D->device, nullptr);
  for (const d3d::RecordedCall& c : log) EXPECT_NE(c.kind, d3d::RecordedCall::kDraw);
}

TEST_P(GadgetTest, ImagesOfAShortPictureAndMissingPicturesDoNoHarm) {
  FlatCamera();
  // The cache is emptied first so that the loads below read the rewritten file instead of a
  // picture kept from before.
  g_ImageCache.Clear();
  ASSERT_TRUE(testkit::WriteSystemPicture(testkit::GameDir(), true));
  const RECT r = {testkit::kMarker.left, testkit::kMarker.top, testkit::kMarker.right, testkit::kMarker.bottom};
  const POINT hot = {48, 40};
  const Vec3 at = WorldAt(320, 240);
  IGadgetList list;
  auto* quad = new IImageGadget(1);
  ASSERT_TRUE(quad->Load(&at, SystemPath().c_str(), &r, &hot));
  list.Add(quad, -1);
  testkit::ScreenPass_Draw3D(&list);
  IImageGadget flat(0);
  ASSERT_TRUE(flat.Load(&at, SystemPath().c_str(), &r, &hot));
  // Wipes whatever the quad pass drew, so that only the flat image could change the pixels checked
  // below.
  Back()->Fill(nullptr, kGround);
  const uint32_t ground = Rgb(Back(), 0, 0);
  flat.Draw2D(Back());  // the rectangle lies outside the picture: refused, nothing drawn
  for (int y = 200; y < 240; y += 3)
    for (int x = 272; x < 320; x += 3) ASSERT_EQ(Rgb(Back(), x, y), ground);

  IImageGadget missing(0);
  EXPECT_FALSE(missing.Load(&at, "sprite\\nothing.bmp", &r, &hot));
  // A failed load leaves neither picture nor path behind, and drawing such a gadget must do
  // nothing.
  EXPECT_EQ(missing.picture, nullptr);
  EXPECT_EQ(missing.path, nullptr);
  missing.Draw2D(Back());
  IImageGadget missing3D(1);
  EXPECT_FALSE(missing3D.Load(&at, "sprite\\nothing.bmp", &r, &hot));
  EXPECT_EQ(missing3D.quad, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, GadgetTest, testing::Values(16, 32));

TEST(BattleLink, NoBattleReadsAsRealTimeRendering) {
  // These tests run without the fixture, so there is no Direct3D and no battle. The link then
  // answers 1, and an image gadget built without an argument comes out as a 3D one.
  EXPECT_EQ(BattleScreen_RealTime(), 1u);
  IImageGadget g;
  EXPECT_EQ(g.threeD, 1u);
  EXPECT_EQ(g.mask, (DWORD)GADGET_LAYER0);
}

std::vector<std::string> g_calls;

TEST(CallbackGadget, OnlyTheCallbacksThatAreSetAreCalled) {
  ICallbackGadget g;
  EXPECT_EQ(g.mask, 0u);
  // With no callbacks set, updates and draws do nothing and a message is passed on with 1.
  g.Update(5);
  g.Draw3D(0.5f, 0x100);
  g.Draw2D(nullptr);
  EXPECT_EQ(g.OnMessage(nullptr, WM_RBUTTONUP, 0, 0), 1);
  g_calls.clear();
  g.SetMask(GADGET_DRAW2D | GADGET_UPDATE);
  g.draw2D = [](ICallbackGadget*, IDDSurface*) { g_calls.push_back("draw2D"); };
  g.update = [](ICallbackGadget*, DWORD ms) { g_calls.push_back("update " + std::to_string(ms)); };
  // The mask has no GADGET_MESSAGES bit, so this callback is exercised by calling OnMessage
  // directly, not through the list.
  g.message = [](ICallbackGadget*, HWND, UINT m, WPARAM, LPARAM) -> BOOL { return m == WM_RBUTTONUP ? 0 : 1; };
  IGadgetList list;
  list.Add(&g, -1);
  list.Update(7);
  list.Draw2D(nullptr);
  list.Draw3D(0x100);
  EXPECT_EQ(g.OnMessage(nullptr, WM_RBUTTONUP, 0, 0), 0);
  // The order matters as well as the content, and Draw3D adds no entry because neither its mask
  // bit nor its callback is set.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"update 7", "draw2D"}));
  // The gadget is a local, not allocated with new like those handed over to a list elsewhere, so
  // it is taken out before the list is destroyed.
  list.Remove(&g);
  g.Free();
  EXPECT_EQ(g.mask, 0u);
  EXPECT_EQ(g.update, nullptr);
  EXPECT_EQ(g.draw2D, nullptr);
}

}  // namespace
