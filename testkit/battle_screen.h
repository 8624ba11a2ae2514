// Writers of the battle screen's pictures and sprite files for tests and the screen gallery:
// every rectangle the screen cuts from them is filled recognisably (numerals, bars, framed
// names), and each also comes short (pictures smaller than the rectangles cut from them, sprite
// files lacking a label) for the loaders' checks. Colours are exact in 565.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IGadgetList;
class ICommandGadget;
class IPanelGadget;
class IPopupGadget;
class IShadowGadget;
class IStarBackdrop;
class IStatusGadget;
struct BattleObject;
struct IDDSurface;

namespace testkit {

struct ScreenRect {
  int left, top, right, bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// ---- sprite\system.bmp (256 x 256) ----
constexpr int kSystemSide = 256;
// Value bars: kind 0 and kind 1.
constexpr ScreenRect kGaugeFrame[2] = {{7, 1, 98, 16}, {7, 25, 98, 40}};
constexpr ScreenRect kGaugeFill[2] = {{107, 4, 190, 13}, {107, 28, 190, 37}};
// Name frames by frame number 1 to 8 (index 0 to 7).
constexpr ScreenRect kNameFrames[8] = {{0, 48, 64, 80},    {64, 48, 128, 80},  {128, 48, 216, 80},
                                       {216, 48, 248, 80}, {0, 80, 64, 112},   {64, 80, 128, 112},
                                       {128, 80, 192, 112}, {192, 80, 256, 112}};
// The status strip: rows at y 112 (a value of 0) and 136; label, separator and 16 x 16 digits.
constexpr int kStatusRows[2] = {112, 136};
inline ScreenRect StatusLabel(int row) { return {0, row, 32, row + 16}; }
inline ScreenRect StatusSeparator(int row) { return {192, row, 208, row + 16}; }
inline ScreenRect StatusDigit(int d, int row) { return {16 * d + 32, row, 16 * d + 48, row + 16}; }
// The number strip: 16 x 20 digits in three colour rows.
constexpr int kNumberRows[3] = {158, 190, 222};
inline ScreenRect NumberDigit(int d, int row) { return {16 * d + 8, row, 16 * d + 24, row + 20}; }
constexpr ScreenRect kMarker = {200, 160, 248, 200};    // the battle's second marker
constexpr ScreenRect kMissMark = {192, 216, 256, 248};  // the popup picture

// Colours (0xRRGGBB).
constexpr uint32_t kGaugeFrameColour = 0xF8F8F8;
constexpr uint32_t kGaugeFillColours[2] = {0x40D848, 0x4088F8};  // kinds 0 and 1
constexpr uint32_t kNameFrameColour = 0xE0C070;
constexpr uint32_t kNameColour = 0xFFFFFF;
constexpr uint32_t kStatusInkColours[2] = {0xF84040, 0xF8F8F8};  // rows 112 and 136
constexpr uint32_t kNumberInkColours[3] = {0xF8F8F8, 0xF86040, 0x60F880};
constexpr uint32_t kMarkerColour = 0xF8E020;
constexpr uint32_t kMarkerEdgeColour = 0xF82020;
constexpr uint32_t kMissColour = 0x80C0F8;
constexpr uint32_t kCellShade = 0x202028;  // the ground of every cell (not black: black is the key)

// ---- bmp\hit.bmp: 80 x 80 digits at ((d mod 6) x 80, (d div 6) x 80) and the word ----
inline ScreenRect HitDigit(int d) { return {d % 6 * 80, d / 6 * 80, d % 6 * 80 + 80, d / 6 * 80 + 80}; }
constexpr ScreenRect kHitWord = {340, 96, 480, 160};
// The glyph widths and left margins the display spaces its digits by.
constexpr int kHitDigitWidths[10] = {54, 33, 53, 50, 57, 50, 53, 53, 54, 54};
constexpr int kHitDigitMargins[10] = {0, 9, 2, 4, 0, 5, 1, 0, 1, 1};
constexpr uint32_t kHitColour = 0xF8C020;

// ---- the other pictures ----
constexpr int kFightWidth = 320, kFightHeight = 64;  // bmp\fight.bmp
constexpr uint32_t kFightColour = 0xF85818;
// sprite\shadow2.bmp shapes 1 to 3 (index 0 to 2); texture\shadow.bmp is 64 x 64.
constexpr ScreenRect kShadowShapes[3] = {{72, 32, 120, 64}, {0, 32, 64, 64}, {8, 0, 88, 32}};
constexpr uint32_t kShadowColour = 0x606060;
// texture\stars3.bmp: 12 x 12 cells (12 i, 48) without real-time rendering, 21 x 21 cells at
// ((i mod 3) x 21, (i div 3) x 21) with it.
inline ScreenRect StarCell2D(int i) { return {12 * i, 48, 12 * i + 12, 60}; }
inline ScreenRect StarCell3D(int i) { return {i % 3 * 21, i / 3 * 21, i % 3 * 21 + 21, i / 3 * 21 + 21}; }
// Portraits texture\b_<letter>a<NN>.bmp: 256 x 256, faces 112 rows high at v 0 and (the fallen
// face of variant 2) at v 144; each framed inside its widest cut (224).
constexpr int kPortraitWidth = 256, kPortraitHeight = 256;
const char* const kPortraitLetters = "abcdefhg";  // characters 0 to 7

// World sprite files and their labels (sprite folder).
struct ScreenSpriteSpec {
  const char* file;
  std::vector<std::string> labels;
};
const std::vector<ScreenSpriteSpec>& ScreenSprites();

// 0xRRGGBB pixels, top row first, of a picture as the writers make it (short: cut smaller than
// its rectangles).
std::vector<uint32_t> SystemPixels(bool shortened, int* width, int* height);

// Each writes below gameDir; true on success.
bool WriteSystemPicture(const std::string& gameDir, bool shortened = false);
bool WriteHitPicture(const std::string& gameDir, bool shortened = false);
bool WriteFightPicture(const std::string& gameDir, bool shortened = false);
bool WriteShadowPictures(const std::string& gameDir, bool shortened = false);
bool WriteStarPicture(const std::string& gameDir, bool shortened = false);
bool WriteSkyPictures(const std::string& gameDir, bool shortened = false);
bool WritePortraits(const std::string& gameDir, bool shortened = false);
// Short sprite files lack their last label.
bool WriteScreenSprites(const std::string& gameDir, bool shortened = false);
bool WriteBattleScreenFiles(const std::string& gameDir, bool shortened = false);

// The battle's passes as the screen gallery and the tests draw them: the stage render states with
// point filtering and z on, a gadget layer's blend (0x200 alpha, 0x400 additive, 0x800
// darkening, others opaque), and a whole 3D pass of a gadget list's four layers in a scene.
void ScreenPass_StageStates();
void ScreenPass_LayerBlend(uint32_t layer);
void ScreenPass_Draw3D(IGadgetList* list);
// The battle's camera from its globals (look-at, yaw, pitch, distance, projection), as the stage
// pass sets it before the backdrop draws.
void ScreenPass_BattleCamera();
// What the stage pass sets before the backdrop draws: linear filtering; the depth cleared.
void ScreenPass_BackdropStates();

// ---- a small battle with Japanese names ----
// Race, item and ability tables written below gameDir/data and loaded; a battle object of three
// party units (races 1, 2 and 3 in the party slots, HP and MP below full), the summon slot and
// three enemies; eight techniques of race 1 (two beyond the MP), four items held, two
// combinations and three befriended races of different elements. g_BattleObject is set.
constexpr int kScreenBattleUnits = 7;
BattleObject* MakeScreenBattle(const std::string& gameDir, uint32_t realTime);
void FreeScreenBattle(BattleObject* battle);

// ---- the busy battle's screen objects ----
// Twelve shadows, the bottom panel with three status panels, 30 damage popups (restarted as they
// end), the command window of race 1's eight techniques with a two-line note, and the star field,
// over the battle of MakeScreenBattle, drawn as the battle's passes draw them.
struct BusyScreen {
  IGadgetList* list = nullptr;
  IShadowGadget* shadow = nullptr;
  IPanelGadget* panel = nullptr;
  IStarBackdrop* stars = nullptr;
  ICommandGadget* command = nullptr;
  std::vector<IPopupGadget*> popups;
  std::vector<float> popupAt;  // x, y, z per popup
  uint32_t threeD = 1;
  int failures = 0;
};
bool BusyScreen_Build(BusyScreen* screen, uint32_t threeD);
// The list's and the backdrop's update; popups that ended start again.
void BusyScreen_Update(BusyScreen* screen, uint32_t ms);
// The backdrop (3D: in a scene of its own at full level), the shadows, the gadget layers, the 2D
// pass and the frames, over whatever the back buffer holds.
void BusyScreen_Draw(BusyScreen* screen, IDDSurface* back, uint32_t ms);
void BusyScreen_Free(BusyScreen* screen);
// The camera of the busy screen: the battle's default camera.
void BusyScreen_Camera();

}  // namespace testkit
