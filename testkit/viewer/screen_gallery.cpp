// The screen gallery: the battle screen's gadgets drawn as the battle's passes draw them, a page
// per gadget family, so that a person can look at them at either depth and in either mode. It
// runs on either host; with QUILLON_HOST=headless and QUILLON_DRIVE=FILE the drive file's dump
// lines capture frames.
//
//   quillon-screen-gallery [16|32] [2d|3d] [PAGE]
//
// The battle screen's pictures are written into the game folder (QUILLON_GAME_DIR) first. The
// one page so far, "basic", shows image gadgets cut from the system picture, labels with Japanese text, a painted
// frame gadget, a menu gadget on top of its list and a curve plotted from its samples.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "battle/screen/basic_gadgets.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/path_curve.h"
#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/text.h"
#include "platform/win/win.h"
#include "res/resources.h"
#include "testkit/battle_screen.h"
#include "testkit/frame_bitmap.h"
#include "testkit/viewer_window.h"
#include "ui/frame.h"
#include "ui/gadget.h"
#include "ui/menu.h"

namespace {

constexpr COLORREF kPageTop = RGB(24, 32, 64);
constexpr COLORREF kPageBottom = RGB(56, 72, 112);
// The curve's plot box on the page and the curve's own range (x in ms, y a value x 1000).
constexpr RECT kPlot = {360, 300, 620, 460};
constexpr float kCurveLength = 1000.0f, kCurveLow = -400.0f, kCurveHigh = 1000.0f;

bool OpenDisplay(int bits) {
  if (auto* headless = dynamic_cast<host::HeadlessHost*>(host::Current())) headless->SetDesktopMode(1024, 768, bits);
  if (!testkit::OpenViewerWindow("QuillonScreenGallery", "Quillon screen gallery")) return false;
  g_D3D = D3D_Init(g_hWndMain, nullptr);
  if (!g_D3D) return false;
  if (D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1) < 0) return false;
  return g_D3D->device != nullptr;
}

// Shift-JIS of a UTF-8 text, kept for as long as the program runs (menus reference their rows).
const char* Sjis(const char* utf8) {
  static std::deque<std::string> kept;  // never moves its strings
  kept.emplace_back();
  if (!sys::Utf8ToCp932(std::string(utf8), &kept.back())) kept.back().push_back('?');
  return kept.back().c_str();
}

// A camera under which the world point (x, y, 1) lands on the pixel (320 + 320 x, 240 - 240 y).
void FlatCamera() {
  D3DState* s = D3D_State();
  Mat_Identity(&s->view);
  Mat_Identity(&s->projection);
  s->projection._34 = 1.0f;
  s->projection._44 = 0.0f;
}
Vec3 WorldAt(float sx, float sy) { return Vec3((sx - 320.0f) / 320.0f, (240.0f - sy) / 240.0f, 1.0f); }

RECT ToRect(const testkit::ScreenRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

struct Page {
  IGadgetList list;
  IPathCurve* curve = nullptr;
  int failures = 0;
};

void AddImage(Page* page, DWORD threeD, float sx, float sy, const testkit::ScreenRect& part, POINT hot) {
  auto* g = new IImageGadget(threeD);
  const Vec3 at = WorldAt(sx, sy);
  const RECT r = ToRect(part);
  if (!g->Load(&at, ResolvePath(3, "system.bmp"), &r, &hot)) {
    ++page->failures;
    g->Destroy();
    return;
  }
  page->list.Add(g, -1);
}

BOOL PaintFrame(IDDSurface* target, DWORD, void* context, IFrameGadget* gadget) {
  const char* text = static_cast<const char*>(context);
  LONG x = 0, y = 0;
  gadget->GetPos(&x, &y);
  DrawShadowText(x + 20, y + 8, target, &g_TextFont, 18, 0xFFFFFF, "%s", text);
  // Three bars in the colours of the value gauges and the marker.
  const COLORREF bars[3] = {RGB(0x40, 0xD8, 0x48), RGB(0x40, 0x88, 0xF8), RGB(0xF8, 0xE0, 0x20)};
  for (int i = 0; i < 3; ++i) {
    RECT r = {x + 20, y + 32 + 8 * i, x + 20 + 60 * (i + 2), y + 37 + 8 * i};
    target->Fill(&r, bars[i]);
  }
  return TRUE;
}

BOOL IgnoreResult(DWORD, LONG, void*, IMenuGadget*) { return TRUE; }

bool BuildPage(Page* page, DWORD threeD) {
  // Image gadgets: the marker and the miss mark at their hot spots, gauges, name frames, digits.
  AddImage(page, threeD, 70, 320, testkit::kMarker, {24, 40});
  AddImage(page, threeD, 160, 300, testkit::kMissMark, {32, 16});
  for (int k = 0; k < 2; ++k) {
    AddImage(page, threeD, 30, 350 + 24.0f * k, testkit::kGaugeFrame[k], {0, 0});
    AddImage(page, threeD, 34, 353 + 24.0f * k, testkit::kGaugeFill[k], {0, 0});
  }
  const float nameAt[4][2] = {{140, 336}, {208, 336}, {140, 372}, {232, 372}};
  for (int n = 0; n < 4; ++n) AddImage(page, threeD, nameAt[n][0], nameAt[n][1], testkit::kNameFrames[n], {0, 0});
  for (int d = 0; d < 10; ++d)
    for (int row = 0; row < 3; ++row)
      AddImage(page, threeD, 30 + 18.0f * d, 410 + 22.0f * row, testkit::NumberDigit(d, testkit::kNumberRows[row]), {0, 0});

  auto* title = new ILabelGadget();
  title->CreateFixed(8, 12, 29, Sjis("戦闘画面ギャラリー：画像、ラベル、枠、メニュー、曲線"));
  page->list.Add(title, 0);
  auto* label = new ILabelGadget();
  label->CreateAutoSize(20, 84, Sjis("ラベル：自動の幅（全角十字）"));
  page->list.Add(label, 0);
  auto* hp = new ILabelGadget();
  hp->CreateAutoSize(20, 132, Sjis("HP 120/300  MP 45/60"));
  page->list.Add(hp, 0);

  auto* frame = new IFrameGadget();
  frame->SetCallback(PaintFrame, (void*)Sjis("枠ガジェット：コールバックで描画"));
  if (!frame->Create(20, 196, 14, 2)) ++page->failures;
  page->list.Add(frame, 0);

  static MenuItem items[4];
  const char* rows[4] = {Sjis("たたかう"), Sjis("わざ"), Sjis("どうぐ"), Sjis("にげる")};
  for (int i = 0; i < 4; ++i) MenuItem_InitText(&items[i], const_cast<char*>(rows[i]));
  auto* menu = new IMenuGadget();
  if (!menu->Create(g_hWndMain, 440, 84, 10, 4, 4, items, IgnoreResult, nullptr)) ++page->failures;
  page->list.Add(menu, -1);  // the top: enabled and shown
  menu->SetHover(1);

  // The curve: a rise and a dip drawn as two Béziers, as an opening's camera key curve.
  page->curve = IPathCurve::Begin(nullptr);
  if (!page->curve) return false;
  HDC dc = page->curve->dc;
  MoveToEx(dc, 0, 0, nullptr);
  const POINT rise[3] = {{150, 900}, {350, 900}, {500, 500}};
  const POINT dip[3] = {{650, 100}, {800, -500}, {1000, 200}};
  PolyBezierTo(dc, rise, 3);
  PolyBezierTo(dc, dip, 3);
  if (!page->curve->End()) return false;
  return page->failures == 0;
}

void PlotCurve(IDDSurface* back, IPathCurve* curve) {
  RECT box = kPlot;
  back->Fill(&box, RGB(16, 20, 40));
  const LONG w = kPlot.right - kPlot.left, h = kPlot.bottom - kPlot.top;
  auto yOf = [&](float v) { return kPlot.bottom - 1 - (LONG)((v - kCurveLow) * (float)(h - 1) / (kCurveHigh - kCurveLow)); };
  RECT zero = {kPlot.left, yOf(0.0f), kPlot.right, yOf(0.0f) + 1};
  back->Fill(&zero, RGB(96, 96, 128));
  for (LONG px = 0; px < w; ++px) {
    float y = 0.0f;
    if (!curve->GetY((float)px * kCurveLength / (float)w, &y)) continue;
    const LONG py = yOf(y);
    RECT dot = {kPlot.left + px, py - 1, kPlot.left + px + 1, py + 1};
    back->Fill(&dot, RGB(248, 248, 248));
  }
  DrawShadowText(kPlot.left + 4, kPlot.top + 4, back, &g_TextFont, 14, 0xC0C0C0, "%s", Sjis("曲線 y(x)"));
}

void DrawBackground(IDDSurface* back) {
  for (int band = 0; band < 16; ++band) {
    const int t = band * 255 / 15;
    auto mix = [t](int a, int b) { return (BYTE)(a + (b - a) * t / 255); };
    RECT r = {0, band * 30, 640, band * 30 + 30};
    back->Fill(&r, RGB(mix(GetRValue(kPageTop), GetRValue(kPageBottom)), mix(GetGValue(kPageTop), GetGValue(kPageBottom)),
                       mix(GetBValue(kPageTop), GetBValue(kPageBottom))));
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_hInstance = reinterpret_cast<HINSTANCE>(1);
  int bits = 32;
  DWORD threeD = 1;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "16")) bits = 16;
    else if (!strcmp(argv[i], "32")) bits = 32;
    else if (!strcmp(argv[i], "2d")) threeD = 0;
    else if (!strcmp(argv[i], "3d")) threeD = 1;
    else if (!strcmp(argv[i], "basic")) continue;
    else {
      fprintf(stderr, "usage: quillon-screen-gallery [16|32] [2d|3d] [basic]\n");
      return 2;
    }
  }
  Res_RegisterAll();
  const std::string dir = sys::ProgramFolderHost();
  if (!testkit::WriteBattleScreenFiles(dir) || !testkit::WriteFrameBitmap(dir)) {
    WriteLog("The screen gallery could not write its pictures.");
    return 1;
  }
  if (!OpenDisplay(bits)) {
    WriteLog("The screen gallery could not open its display.");
    return 1;
  }
  d3d::SetRenderThreads(g_D3D->device, 1);
  FlatCamera();

  Page page;
  const bool built = BuildPage(&page, threeD);
  MSG m;
  DWORD last = timeGetTime();
  for (;;) {
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      if (page.list.DispatchMessage(m.hwnd, m.message, m.wParam, m.lParam)) DispatchMessageA(&m);
      continue;
    }
    const DWORD now = timeGetTime(), dt = now - last;
    last = now;
    page.list.Update(dt);
    IDDSurface* back = DD_GetBackBuffer();
    if (!back) break;
    DrawBackground(back);
    if (threeD)
      testkit::ScreenPass_Draw3D(&page.list);
    else
      page.list.Draw2D(back);
    if (page.curve) PlotCurve(back, page.curve);
    IFrame::DrawAll(dt);
    DD_Flip(1);
  }
  page.list.Free();
  SafeDestroy(&page.curve);
  g_ScreenGroup.Clear();
  g_ImageCache.Clear();
  ReleaseAllSprites();
  D3D_Term();
  return built ? 0 : 2;
}
