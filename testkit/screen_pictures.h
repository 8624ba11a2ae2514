// Pictures and sprite files of the title and gallery, the staff roll, the opening logo and the
// town map, drawn through our own GDI with Japanese captions, for the tests and the sample game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A 32-bit top-down drawing surface behind a GDI memory DC; colours are 0xRRGGBB.
class Canvas {
 public:
  Canvas(int width, int height, uint32_t background = 0);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Fill(int l, int t, int r, int b, uint32_t colour);
  void Frame(int l, int t, int r, int b, uint32_t colour);  // a one-pixel outline
  // UTF-8 text at (x, y), turned into Shift-JIS for our GDI; height in pixels.
  void Text(int x, int y, const std::string& utf8, int height, uint32_t colour, bool bold = false);
  // The same centred in a rectangle.
  void TextIn(int l, int t, int r, int b, const std::string& utf8, int height, uint32_t colour, bool bold = false);
  uint32_t At(int x, int y) const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::vector<uint32_t> Pixels() const;
  // Writes a 24-bit BMP; false when it cannot be written.
  bool Save(const std::string& path) const;

 private:
  int width_, height_;
  void* dc_ = nullptr;
  void* bitmap_ = nullptr;
  void* old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// Colours the tests probe: the button faces as the page picture shows them and lit.
constexpr uint32_t kTitleButton = 0x304868;
constexpr uint32_t kPageButton = 0x404040;
constexpr uint32_t kPageButtonLit = 0xD0A040;
constexpr uint32_t kLockedSlot = 0x202020;
constexpr uint32_t kTrackLit = 0x60A0E0;
constexpr uint32_t kPlateShade = 0x606060;  // what the name plate takes from the map

// The colour of thumbnail i (0-based within its sheet) of sheet s (0-based) of a gallery.
uint32_t ThumbColour(int sheet, int i);

// Every page picture of the title and gallery: title, cg_a, cg_b, cgsam01..06, re_a, re_b,
// resam01..06, mu_a, mu_b, musam, into <gameDir>/bmp.
bool WriteTitlePictures(const std::string& gameDir);
// CG pictures (640 x 480) of the given names, each showing its name.
bool WriteCgPictures(const std::string& gameDir, const std::vector<std::string>& names);
// Every CG of the gallery's table.
bool WriteAllCgPictures(const std::string& gameDir);
// The nine pictures of an ending number 2..6 ("y0" h-1, k).
bool WriteEndingPictures(const std::string& gameDir, int ending);
// A town picture (640 x 480) for the map's background under bmp\<name>.bmp.
bool WriteTownPicture(const std::string& gameDir, const std::string& name);
// The name plate "mapsym".
bool WriteMapPlate(const std::string& gameDir);
// The sprite files "tsl.spk", "mark.spk", "face.spk", "time.spk" with their labels.
bool WriteScreenSprites(const std::string& gameDir);
// All of the above.
bool WriteScreenFiles(const std::string& gameDir);

// ---- the staff text ----

// Shift-JIS lines joined by CR LF from UTF-8 lines.
std::vector<uint8_t> StaffText(const std::vector<std::string>& utf8Lines);
// A credit list of 229 lines in the game's order: a title, headings, names, gaps.
std::vector<std::string> StaffCredits();
enum class StaffDamage {
  LongLines,       // lines of 300 bytes
  SplitCharacter,  // a double-byte character across the 127-byte cut
  TooManyLines,    // 1000 lines
  NoNewline,       // one line of 5000 bytes
  NulBytes,        // zero bytes inside lines
  LoneLeadByte,    // a lead byte at the end of a line and of the file
  LoneCarriageReturns,
};
std::vector<uint8_t> DamagedStaffText(StaffDamage damage);
// Writes <gameDir>/data/staff.txt.
bool WriteStaffText(const std::string& gameDir, const std::vector<uint8_t>& bytes);

}  // namespace testkit
