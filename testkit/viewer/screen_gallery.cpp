// The screen gallery: the battle screen's gadgets drawn as the battle's passes draw them, a page
// per gadget family, so that a person can look at them at either depth and in either mode. It
// runs on either host; with QUILLON_HOST=headless and QUILLON_DRIVE=FILE the drive file's dump
// lines capture frames.
//
//   quillon-screen-gallery [16|32] [2d|3d] [PAGE]
//
// The battle screen's pictures are written into the game folder (QUILLON_GAME_DIR) first. Pages:
//   basic    image gadgets cut from the system picture, labels with Japanese text, a painted frame
//            gadget, a menu gadget on top of its list and a curve plotted from its samples;
//   status   status panels of characters 0 to 3 on the bottom panel, a row per character with the
//            three faces and the values 7 of 250, 9999 and 0; status2 the same of characters 4 to 7;
//   stage    shadows of shapes 0 to 3 (columns) at strengths 0.25 to 1 (rows), smoke puffs, a light
//            burst and the start banner, each started again once it has ended;
//   numbers  order numbers 1 to 6, popups of the three colour rows and the miss mark, a hit count;
//   ailments the marks of every ailment row, one unit each, and the four circling rows together;
//   commands command windows of a small battle with Japanese names: a target list, a confirmation,
//            a command list shown inactive (grey) and the techniques with a two-line note;
//            commands2 the partners, the items (inactive) and the friends in their element colours;
//   stars, stars127, stars0, sky, sky127, sky0  the star field and the sky at levels 255, 127, 0;
//   busy     twelve shadows, the bottom panel with three status panels, 30 damage popups, the
//            technique window with its note and the star field together.
// A battle object in memory gives the gadgets their mode, frame counter and live screen.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/screen/backdrop.h"
#include "battle/screen/command_gadget.h"
#include "battle/stage.h"
#include "battle/screen/basic_gadgets.h"
#include "battle/screen/number_gadgets.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/screen/unit_gadgets.h"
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

// The data writers' program folder is the gallery's own.
namespace testkit {
std::string GameDir() { return sys::ProgramFolderHost(); }
}  // namespace testkit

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
  DWORD threeD = 1;
  bool perspective = false;  // a camera over the stage's ground instead of the flat one
  // The second family: what the battle draws or drives outside its gadget list.
  IPanelGadget* panel = nullptr;
  IShadowGadget* shadow = nullptr;
  IHitGadget* hits = nullptr;
  std::vector<IAilmentGadget*> ailments;
  // Effects that end by themselves, started again on the next frame.
  std::vector<IGadget*> effects;
  std::vector<Vec3> effectAt;
  int bannerCounter = 0;
  void (*restart)(Page* page, size_t i) = nullptr;
  // The third family: a backdrop at a level, or the whole busy screen (which owns its list).
  IBackdrop* backdrop = nullptr;
  int level = 255;
  testkit::BusyScreen* busy = nullptr;
  BattleObject* battle = nullptr;  // the small battle with names, when the page made one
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

// ---- the second family's pages ----

// A camera looking down over the stage's ground from the front.
void StageCamera() {
  const Vec3 eye(0.0f, 7.0f, -9.0f), at(0.0f, 0.0f, 0.5f), up(0.0f, 1.0f, 0.0f);
  D3D_SetCamera(&eye, &at, &up);
  D3D_SetProjection(0.1f, 100.0f, 0.9f);
}

void AddTitle(Page* page, const char* utf8, LONG y = 12) {
  auto* title = new ILabelGadget();
  if (!title->CreateFixed(8, y, 29, Sjis(utf8))) ++page->failures;
  page->list.Add(title, -1);
}

// Characters first to first + 3, a row each: faces 0, 1 and 2 with HP 7 of 250, 9999 of 9999
// and 0 of 250. Added right to left, so that a wide portrait lies under its left neighbour's
// bars in the 2D pass as the 3D depths put it.
bool BuildStatusPage(Page* page, int first) {
  page->panel = new IPanelGadget();
  if (!page->panel->Show(0)) ++page->failures;
  page->list.Add(page->panel, 0);
  const LONG columns[3] = {2, 216, 430};
  const int hp[3] = {7, 9999, 0}, hpMax[3] = {250, 9999, 250}, mp[3] = {40, 80, 0};
  for (int row = 0; row < 4; ++row)
    for (int face = 2; face >= 0; --face) {
      auto* s = new IStatusGadget(page->threeD);
      const int who = first + row;
      if (!s->Create(0, 0, "name", who + 1, hpMax[face], 80, who) || !s->LoadPortrait(TRUE, face)) ++page->failures;
      s->SetPos(columns[face], 8 + 120 * row);
      s->SetValues(hp[face], mp[face]);
      page->list.Add(s, -1);
    }
  return page->failures == 0;
}

void RestartStageEffect(Page* page, size_t i) {
  IGadget* g = nullptr;
  const Vec3& at = page->effectAt[i];
  if (i < 3) {
    auto* smoke = new ISmokeGadget();
    if (!smoke->Start(&at)) ++page->failures;
    g = smoke;
  } else if (i == 3) {
    auto* light = new ILightGadget();
    if (!light->Start(&at, 0)) ++page->failures;
    g = light;
  } else {
    auto* banner = new IFightGadget();
    if (!banner->Start(&page->bannerCounter)) ++page->failures;
    g = banner;
  }
  page->effects[i] = g;
  page->list.Add(g, -1);
}

bool BuildStagePage(Page* page) {
  page->perspective = true;
  page->shadow = new IShadowGadget(page->threeD);
  const float strengths[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (int row = 0; row < 4; ++row)
    for (int shape = 0; shape < 4; ++shape) {
      const Vec3 at(((float)shape - 1.5f) * 2.4f, 0.0f, ((float)row - 1.0f) * 1.8f);
      if (!page->shadow->AddEntry(TRUE, shape, &at, 1.0f, strengths[row])) ++page->failures;
    }
  page->effectAt = {Vec3(-4.0f, 0.3f, -3.0f), Vec3(-1.5f, 0.3f, -3.2f), Vec3(1.0f, 0.3f, -3.0f), Vec3(3.6f, 0.8f, -3.0f),
                    Vec3(0.0f, 0.0f, 0.0f)};
  page->effects.assign(page->effectAt.size(), nullptr);
  page->restart = RestartStageEffect;
  for (size_t i = 0; i < page->effects.size(); ++i) RestartStageEffect(page, i);
  AddTitle(page, "影、土煙、光、開始の帯", 440);  // the banner slides along the top
  return page->failures == 0;
}

void RestartPopup(Page* page, size_t i) {
  auto* popup = new IPopupGadget(page->threeD);
  const Vec3& at = page->effectAt[i];
  const bool ok = i == 3 ? popup->CreateImage(&at, 0.4f, 1500) : popup->CreateNumber(&at, 120 + 345 * (int)i, 0.4f, (int)i, 1500);
  if (!ok) ++page->failures;
  page->effects[i] = popup;
  page->list.Add(popup, -1);
}

bool BuildNumbersPage(Page* page) {
  // Order numbers over six points of a row, below them at scale -0.2.
  for (int i = 0; i < 6; ++i) {
    auto* n = new INumberGadget(page->threeD);
    const Vec3 at = WorldAt(80 + 90.0f * (float)i, 140);
    if (!n->Create(i + 1, &at, -0.2f, 0)) ++page->failures;
    page->list.Add(n, -1);
  }
  auto* big = new INumberGadget(page->threeD);
  const Vec3 bigAt = WorldAt(560, 140);
  if (!big->Create(2468, &bigAt, 0.0f, 1)) ++page->failures;
  page->list.Add(big, -1);
  page->effectAt = {WorldAt(90, 360), WorldAt(230, 360), WorldAt(370, 360), WorldAt(510, 360)};
  page->effects.assign(4, nullptr);
  page->restart = RestartPopup;
  for (size_t i = 0; i < 4; ++i) RestartPopup(page, i);
  page->hits = new IHitGadget();
  if (!page->hits->AddNumber(37, TRUE)) ++page->failures;
  AddTitle(page, "順番の数字、ダメージ、ミス、ヒット数", 440);  // the hit count stands top right
  return page->failures == 0;
}

bool BuildAilmentsPage(Page* page) {
  page->perspective = true;
  const uint16_t bits[12] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x0F00, 0x20 | 0x40 | 0x2000};
  for (int i = 0; i < 12; ++i) {
    auto* g = new IAilmentGadget();
    const Vec3 at(((float)(i % 4) - 1.5f) * 2.6f, 1.2f, (float)(1 - i / 4) * 2.4f);
    g->SetPos(&at);
    g->SetStatus(bits[i]);
    page->ailments.push_back(g);
  }
  // A shadow under each unit's place, so that the rows can be told apart.
  page->shadow = new IShadowGadget(page->threeD);
  for (int i = 0; i < 12; ++i) {
    const Vec3 at(((float)(i % 4) - 1.5f) * 2.6f, 0.0f, (float)(1 - i / 4) * 2.4f);
    if (!page->shadow->AddEntry(TRUE, 2, &at, 1.0f, 0.6f)) ++page->failures;
  }
  AddTitle(page, "状態異常：行ごとの印と、回る四つの印");
  return page->failures == 0;
}

// ---- the third family's pages ----

BOOL IgnoreCommand(DWORD, LONG, LONG, UINT_PTR, ICommandGadget*) { return TRUE; }

// A command window of the kind; all but `inactive` are switched on although only the top of a
// list is active, so that several show at once as the battle's chain of windows would.
ICommandGadget* AddCommand(Page* page, DWORD kind, LONG x, LONG y, UINT_PTR arg, const char* caption, const char* note) {
  auto* g = new ICommandGadget();
  if (!g->Create(kind, x, y, arg, caption ? Sjis(caption) : nullptr, IgnoreCommand, 0)) {
    ++page->failures;
    g->Destroy();
    return nullptr;
  }
  page->list.Add(g, -1);
  if (note && !g->SetNote(Sjis(note))) ++page->failures;
  return g;
}

bool BuildCommandsPage(Page* page, int half) {
  page->battle = testkit::MakeScreenBattle(sys::ProgramFolderHost(), page->threeD);
  if (!page->battle) return false;
  // First: a gadget added later would take the top and switch the windows off.
  AddTitle(page, half == 0 ? "コマンド窓：対象、確認、コマンド（無効）、わざ" : "コマンド窓：れんけい、どうぐ（無効）、ともだち", 440);
  std::vector<ICommandGadget*> windows;
  if (half == 0) {
    static CommandTargetSpec party = {1, 1, 3, 1, 0, 1, 1, 0, nullptr};
    windows.push_back(AddCommand(page, COMMAND_LIST_TARGETS, 20, 260, (UINT_PTR)&party, nullptr, nullptr));
    windows.push_back(AddCommand(page, COMMAND_LIST_CONFIRM, 200, 300, 0, "よろしいですか？", nullptr));
    windows.push_back(AddCommand(page, COMMAND_LIST_COMMANDS, 20, 4, 1, "ミナ", nullptr));
    windows.push_back(AddCommand(page, COMMAND_LIST_TECHS, 320, 4, 0, "わざ", "炎の玉を投げる。*敵一体に火の傷。"));
  } else {
    windows.push_back(AddCommand(page, COMMAND_LIST_PARTNERS, 20, 300, 0, "れんけい", "ツインブレイズ"));
    windows.push_back(AddCommand(page, COMMAND_LIST_ITEMS, 20, 4, 0, "どうぐ", "HPを50回復。"));
    windows.push_back(AddCommand(page, COMMAND_LIST_FRIENDS, 320, 160, 0, "ともだち", "水の息。*敵全体に水の傷。"));
  }
  for (ICommandGadget* g : windows) {
    if (!g) continue;
    const bool inactive = g == windows[half == 0 ? 2 : 1];
    g->SetActive(!inactive);
    if (inactive) g->SetVisible(1);  // shown grey behind the others
    if (g->GetMenuGadget()->GetMenu() && !inactive) g->GetMenuGadget()->SetHover(1);
  }
  return page->failures == 0;
}

// The battle's default camera, under which the star field streams towards the eye.
bool BuildBackdropPage(Page* page, bool sky, int level) {
  page->level = level;
  testkit::BusyScreen_Camera();
  if (sky) {
    auto* b = new ISkyBackdrop();
    const float yaw = g_BattleCamYaw, pitch = g_BattleCamPitch;
    if (!b->Create(page->threeD, g_BattleLookAt, yaw, pitch, g_BattleCamDistance)) ++page->failures;
    if (page->threeD) b->SetScroll(80, b->scrollY);
    b->SetFollowCamera(page->threeD);
    if (!page->threeD) b->SetScroll(0, 120);
    // Some seconds in, so that the glowing pictures stand in their cycles.
    for (int t = 0; t < 9000; t += 16) b->Update(16);
    page->backdrop = b;
  } else {
    auto* b = new IStarBackdrop();
    if (!b->Create(Vec3(0.0f, 2.0f, -2.0f), Vec3(-0.0349066f, 0.0f, 0.0f))) ++page->failures;
    for (int t = 0; t < 1000; t += 16) b->Update(16);
    page->backdrop = b;
  }
  char title[96];
  snprintf(title, sizeof title, "%s：明るさ %d", sky ? "空" : "星空", level);
  AddTitle(page, title, 440);
  return page->failures == 0;
}

bool BuildBusyPage(Page* page) {
  page->battle = testkit::MakeScreenBattle(sys::ProgramFolderHost(), page->threeD);
  if (!page->battle) return false;
  testkit::BusyScreen_Camera();
  page->busy = new testkit::BusyScreen();
  return testkit::BusyScreen_Build(page->busy, page->threeD);
}

// The backdrop as the stage pass draws it: in 3D before everything, in a scene of its own; its
// 2D paths blit (stars) or copy and darken (sky) onto the back buffer.
void DrawBackdrop(Page* page, IDDSurface* back) {
  if (!page->backdrop) return;
  if (g_BattleObject) g_BattleObject->frameSurface = back;
  D3D_BeginScene();
  testkit::ScreenPass_StageStates();
  testkit::ScreenPass_BackdropStates();
  page->backdrop->Draw(page->level);
  D3D_EndScene();
}

void FreeThirdFamily(Page* page) {
  if (page->busy) {
    testkit::BusyScreen_Free(page->busy);
    delete page->busy;
    page->busy = nullptr;
  }
  SafeDestroy(&page->backdrop);
  page->list.Free();
  if (page->battle) {
    testkit::FreeScreenBattle(page->battle);
    page->battle = nullptr;
  }
}

// After the list's update: effects that have ended (and were deleted) start again.
void RestartEnded(Page* page) {
  if (!page->restart) return;
  for (size_t i = 0; i < page->effects.size(); ++i)
    if (!page->list.gadgets || page->list.gadgets->Find(page->effects[i]) < 0) page->restart(page, i);
}

// The stage part of a frame: shadows on the ground (3D in a scene of their own, as the stage
// pass draws them before clearing the depth buffer), the frozen panel in 2D.
void DrawStage(Page* page, IDDSurface* back) {
  if (page->shadow && page->threeD) {
    D3D_BeginScene();
    testkit::ScreenPass_StageStates();
    D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    testkit::ScreenPass_LayerBlend(0x800);
    page->shadow->Draw3D(0.0f, 0x800);
    testkit::ScreenPass_LayerBlend(0x100);
    D3D_EndScene();
  }
  if (page->threeD) return;
  // The panel freezes into a copy of the stage once; the list blits the copy from then on.
  if (page->panel && !page->panel->copiedHeight) page->panel->SetBackground(back);
  if (page->shadow) page->shadow->Draw2D(back);
}

void FreeSecondFamily(Page* page) {
  for (IAilmentGadget* g : page->ailments) g->Destroy();
  page->ailments.clear();
  SafeDestroy(&page->shadow);
  SafeDestroy(&page->hits);
  page->panel = nullptr;  // listed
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
  std::string pageName = "basic";
  const char* const pages[] = {"basic",   "status",   "status2", "stage",   "numbers", "ailments", "commands", "commands2",
                               "stars",   "stars127", "stars0",  "sky",     "sky127",  "sky0",     "busy"};
  for (int i = 1; i < argc; ++i) {
    bool known = false;
    for (const char* p : pages) known = known || !strcmp(argv[i], p);
    if (!strcmp(argv[i], "16")) bits = 16;
    else if (!strcmp(argv[i], "32")) bits = 32;
    else if (!strcmp(argv[i], "2d")) threeD = 0;
    else if (!strcmp(argv[i], "3d")) threeD = 1;
    else if (known) pageName = argv[i];
    else {
      fprintf(stderr, "usage: quillon-screen-gallery [16|32] [2d|3d] [PAGE] (pages: see the source's head)\n");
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

  // The battle the gadgets read: its mode, a frame counter and a live screen, three units.
  BattleObject battle;
  g_BattleObject = &battle;
  battle.frameSurface = nullptr;
  battle.realTime3D = threeD;
  battle.frameMayRun = 1;
  battle.unitCount = 3;
  battle.units = static_cast<BattleUnit*>(calloc(3, sizeof(BattleUnit)));
  for (int i = 0; battle.units && i < 3; ++i) battle.units[i].index = (int16_t)i, battle.units[i].present = 1;

  // World sprites load as textures and draw as quads in a scene in 3D; without it, as pictures.
  SetSpriteTextureMode(threeD);
  Page page;
  page.threeD = threeD;
  bool built = false;
  if (pageName == "status") built = BuildStatusPage(&page, 0);
  else if (pageName == "status2") built = BuildStatusPage(&page, 4);
  else if (pageName == "stage") built = BuildStagePage(&page);
  else if (pageName == "numbers") built = BuildNumbersPage(&page);
  else if (pageName == "ailments") built = BuildAilmentsPage(&page);
  else if (pageName == "commands") built = BuildCommandsPage(&page, 0);
  else if (pageName == "commands2") built = BuildCommandsPage(&page, 1);
  else if (pageName.rfind("stars", 0) == 0) built = BuildBackdropPage(&page, false, pageName == "stars" ? 255 : atoi(pageName.c_str() + 5));
  else if (pageName.rfind("sky", 0) == 0) built = BuildBackdropPage(&page, true, pageName == "sky" ? 255 : atoi(pageName.c_str() + 3));
  else if (pageName == "busy") built = BuildBusyPage(&page);
  else built = BuildPage(&page, threeD);
  if (page.perspective) StageCamera();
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
    ++battle.frameCounter;
    if (g_BattleObject && g_BattleObject != &battle) ++g_BattleObject->frameCounter;
    IDDSurface* back = DD_GetBackBuffer();
    if (!back) break;
    if (page.busy) {
      testkit::BusyScreen_Update(page.busy, dt);
      DrawBackground(back);
      testkit::BusyScreen_Draw(page.busy, back, dt);
      DD_Flip(1);
      continue;
    }
    page.list.Update(dt);
    if (page.backdrop && dt) page.backdrop->Update(dt);
    if (page.hits) page.hits->Update(dt);
    RestartEnded(&page);
    UpdateAllSprites(dt);
    DrawBackground(back);
    DrawBackdrop(&page, back);
    DrawStage(&page, back);
    // The 2D pass follows the 3D layers in either mode, as in a battle.
    if (threeD) testkit::ScreenPass_Draw3D(&page.list);
    page.list.Draw2D(back);
    if (page.hits) page.hits->Draw2D(back);
    if (threeD) D3D_BeginScene();
    DrawAllSprites();
    if (threeD) D3D_EndScene();
    if (page.curve) PlotCurve(back, page.curve);
    IFrame::DrawAll(dt);
    DD_Flip(1);
  }
  FreeThirdFamily(&page);
  FreeSecondFamily(&page);
  SafeDestroy(&page.curve);
  g_ScreenGroup.Clear();
  g_ImageCache.Clear();
  ReleaseAllSprites();
  D3D_Term();
  free(battle.units);
  battle.units = nullptr;
  g_BattleObject = nullptr;
  return built ? 0 : 2;
}
