// Fonts and text: LOGFONT to a FreeType face of the one game font (the height, of either sign, is
// the em in pixels; ascent and descent come from the font's horizontal header, not its taller
// cell metrics, so a 20-pixel font keeps 10-pixel half-width columns and 20-pixel rows). Weight
// 700 and above emboldens the outline without widening the advance. Antialiased quality blends
// grey levels onto the target; every other quality draws whole pixels. Text is Shift-JIS.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// A rendered character as GlyphFor caches it. A blank or unloadable character keeps width and
// height 0 with empty coverage, so drawing skips it and only its advance counts.
struct Glyph {
  int advance = 0;
  // Pixel offsets from the pen: left runs to the bitmap's first column, top runs upwards from the
  // baseline to its first row.
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage;  // 0..255, width x height
};

// One em, weight and quality combination of the face, with its own glyph cache. The FT_Size
// belongs to the face and is released by FT_Done_Face, so it is not freed here.
struct Instance {
  FT_Size size = nullptr;
  int em = 0, ascent = 0, descent = 0;
  bool bold = false, antialias = false;
  std::unordered_map<uint32_t, Glyph> glyphs;
};

FT_Library g_ft = nullptr;
FT_Face g_face = nullptr;
std::string g_facePath;  // the font file g_face came from (or failed to come from)
// Remembers failure as well as success, so a font that would not open is tried again only when the
// path changes.
bool g_faceTried = false;
// Keyed as InstanceFor packs it. The unique_ptr keeps each Instance at a fixed address while
// others are added; Face() destroys them all when it changes font.
std::map<uint32_t, std::unique_ptr<Instance>> g_instances;

// The face of the font file named now; a different QUILLON_FONT loads that file instead.
FT_Face Face() {
  const char* path = Gdi_FontPath();
  if (g_faceTried && g_facePath == path) return g_face;
  // A failed start returns before g_faceTried is set, so the next call tries the library again.
  if (!g_ft && FT_Init_FreeType(&g_ft) != 0) {
    Log("text engine could not start");
    g_ft = nullptr;
    return nullptr;
  }
  g_instances.clear();  // their sizes belong to the old face
  if (g_face) FT_Done_Face(g_face);
  g_face = nullptr;
  g_faceTried = true;
  // Copied as a string because the pointer may lead into the environment, which can change before
  // the next comparison.
  g_facePath = path;
  // A face with bitmaps alone is refused, since LoadOutline needs scalable outlines.
  if (FT_New_Face(g_ft, path, 0, &g_face) != 0 || !g_face || !FT_IS_SCALABLE(g_face)) {
    Log("font \"%s\" could not be opened", path);
    if (g_face) FT_Done_Face(g_face);
    g_face = nullptr;
  }
  return g_face;
}

bool AntialiasFor(const Font* f) { return f->log.lfQuality == ANTIALIASED_QUALITY; }
bool BoldFor(const Font* f) { return f->log.lfWeight >= FW_BOLD; }

Instance* InstanceFor(const Font* f) {
  FT_Face face = Face();
  if (!face) return nullptr;
  // Bit 0 is antialiasing, bit 1 is bold and the em sits above them: em 20, bold, whole pixels
  // gives 80 | 2 = 82. Underline and strikeout stay out of the key because they do not alter the
  // glyphs.
  uint32_t key = ((uint32_t)f->em << 2) | (BoldFor(f) ? 2u : 0u) | (AntialiasFor(f) ? 1u : 0u);
  auto it = g_instances.find(key);
  if (it != g_instances.end()) return it->second.get();
  auto inst = std::make_unique<Instance>();
  inst->em = f->em;
  inst->bold = BoldFor(f);
  inst->antialias = AntialiasFor(f);
  if (FT_New_Size(face, &inst->size) != 0) return nullptr;
  // FT_Set_Pixel_Sizes changes the face's active size, so the new one must be activated first or
  // another instance would be resized.
  FT_Activate_Size(inst->size);
  if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)f->em) != 0) return nullptr;
  int upem = face->units_per_EM ? face->units_per_EM : 1000;
  // Fallback for a font without a horizontal header table. The descender is negative below the
  // baseline, which is why the cell is asc - desc.
  int asc = face->ascender, desc = face->descender;
  if (auto* hhea = (TT_HoriHeader*)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)) {
    asc = hhea->Ascender;
    desc = hhea->Descender;
  }
  // The cell is rounded as a whole, so that ascent + descent never drifts from the em.
  inst->ascent = (int)std::lround((double)asc * f->em / upem);
  // With 1000 units per em, ascender 875, descender -125 and em 20, the ascent 17.5 rounds to 18
  // and the cell is 20, leaving descent 2. Rounding 2.5 by itself would give 3 and a 21-pixel row.
  int cell = (int)std::lround((double)(asc - desc) * f->em / upem);
  inst->descent = std::max(0, cell - inst->ascent);
  Instance* raw = inst.get();
  g_instances[key] = std::move(inst);
  return raw;
}

// Embedded bitmaps are refused because the outline is needed for emboldening and for paths. The
// hinting target has to match the render mode GlyphFor picks.
FT_Int32 LoadFlags(const Instance* in) {
  return FT_LOAD_NO_BITMAP | (in->antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
}

// Loads the outline of a character into the face's slot at the instance's size.
bool LoadOutline(Instance* in, uint32_t cp) {
  FT_Face face = Face();
  // All instances share one face and one glyph slot, so the size is activated before each load,
  // and the loaded outline lasts only until the next load.
  FT_Activate_Size(in->size);
  // A character the font lacks maps to index 0, so the font's own missing-glyph shape is loaded
  // instead of failing.
  FT_UInt index = FT_Get_Char_Index(face, cp);
  if (FT_Load_Glyph(face, index, LoadFlags(in)) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // Strength is in 1/64 pixel and applies horizontally only: em 20 gives 53, about 0.8 pixel.
  // Below em 12 the floor of 32 keeps at least half a pixel.
  if (in->bold) FT_Outline_EmboldenXY(&face->glyph->outline, std::max(32, in->em * 64 / 24), 0);
  return true;
}

// Renders a character on first use and returns the cached entry, never null. Failures are cached
// too, as an empty glyph, so they are not retried for each string.
const Glyph* GlyphFor(Instance* in, uint32_t cp) {
  auto it = in->glyphs.find(cp);
  if (it != in->glyphs.end()) return &it->second;
  Glyph g;
  FT_Face face = Face();
  if (LoadOutline(in, cp)) {
    // The linear advance is 16.16 fixed point and unaffected by emboldening. Adding half rounds
    // it: 10.5 is 0xA8000, plus 0x8000 is 0xB0000, so 11.
    g.advance = (int)((face->glyph->linearHoriAdvance + 0x8000) >> 16);
    // Rendering turns the slot's outline into a bitmap, so a caller that wants the outline must
    // call LoadOutline again.
    if (FT_Render_Glyph(face->glyph, in->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = face->glyph->bitmap;
      g.left = face->glyph->bitmap_left;
      g.top = face->glyph->bitmap_top;
      g.width = (int)bm.width;
      g.height = (int)bm.rows;
      g.coverage.assign((size_t)g.width * g.height, 0);
      for (int y = 0; y < g.height; ++y) {
        // The pitch is signed and may exceed the width, so rows are stepped by it in signed
        // arithmetic.
        const uint8_t* row = bm.buffer + (ptrdiff_t)y * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
          // Monochrome rows hold eight pixels a byte, leftmost in the top bit: x = 10 is bit 5 of
          // byte 1. They are expanded to 0 or 255 so both modes share one layout.
          uint8_t c = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0)
                                                           : row[x];
          g.coverage[(size_t)y * g.width + x] = c;
        }
      }
    }
  }
  // Elements of an unordered_map keep their address when it grows, so this pointer survives later
  // insertions.
  return &(in->glyphs[cp] = std::move(g));
}

// Opened on first use and kept for the life of the process. Failure is (iconv_t)-1, which
// DecodeOne tests.
iconv_t Converter() {
  static iconv_t cd = iconv_open("UTF-32LE", "CP932");
  return cd;
}

// Decodes one character of n bytes, 1 or 2, to its code point, with '?' for whatever cannot be
// converted.
uint32_t DecodeOne(const char* p, size_t n) {
  iconv_t cd = Converter();
  // Without a converter ASCII still passes through and the rest becomes '?'.
  if (cd == (iconv_t)-1) return (uint8_t)p[0] < 0x80 ? (uint8_t)p[0] : '?';
  static std::unordered_map<uint32_t, uint32_t> cache;
  // Bit 16 marks two-byte keys: bytes 82 A0 give 0x182A0, while a single byte B1 gives 0xB1.
  uint32_t key = n == 1 ? (uint8_t)p[0] : (((uint32_t)(uint8_t)p[0] << 8) | (uint8_t)p[1]) | 0x10000;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  char in[2] = {p[0], n > 1 ? p[1] : (char)0};
  char* ip = in;
  size_t il = n;
  uint8_t out[8];
  char* op = (char*)out;
  size_t ol = sizeof out;
  // Returns the shared converter to its initial state, so an earlier failed conversion cannot
  // affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  uint32_t cp = '?';
  // At most 4 of the 8 output bytes left means a whole UTF-32 unit was written. It is assembled
  // byte by byte, so host byte order does not matter.
  if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol <= 4)
    cp = (uint32_t)out[0] | ((uint32_t)out[1] << 8) | ((uint32_t)out[2] << 16) | ((uint32_t)out[3] << 24);
  cache[key] = cp;
  return cp;
}

// The gap from 0xA0 to 0xDF holds the half-width katakana, which are single bytes in Shift-JIS.
inline bool LeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// A negative length means the text ends at its NUL; a null text counts as empty.
int TextLength(const char* text, int length) {
  if (!text) return 0;
  if (length < 0) return (int)std::strlen(text);
  return length;
}

// A decoded and measured string. The instance is borrowed from g_instances, so a layout must not
// outlive a change of font file.
struct Layout {
  Instance* inst = nullptr;
  std::vector<uint32_t> cps;
  int width = 0;
};

bool MakeLayout(Dc* dc, const char* text, int length, Layout* lay) {
  Font* f = DcFont(dc);
  if (!f) return false;
  lay->inst = InstanceFor(f);
  if (!lay->inst) return false;
  lay->cps = DecodeCp932(text, length);
  int64_t w = 0;
  // Measuring also fills the glyph cache for the drawing that follows. There is no kerning, so the
  // width is the same sum of advances that TextDraw's pen makes.
  for (uint32_t cp : lay->cps) w += GlyphFor(lay->inst, cp)->advance;
  // Summed in 64 bits and capped, so that a very long string still yields a width that fits an
  // int.
  lay->width = (int)std::min<int64_t>(w, kCoordLimit);
  return true;
}

// Outline decomposition into the DC's path (y grows downwards on the page).
struct PathSink {
  Dc* dc;
  // The glyph's origin on the page: x0 is the pen position and base the baseline row.
  double x0, base;
  // The current point in font units of 1/64 pixel, kept because a quadratic curve needs its start
  // to become a cubic.
  double cx = 0, cy = 0;
  bool open = false;
  // Scales from 1/64 pixel and flips y: with base 30, a point at y = 128 lands on row 28.
  void Add(double x, double y, BYTE type) {
    PathAdd(dc, (int)std::lround(x0 + x / 64.0), (int)std::lround(base - y / 64.0), type);
  }
  // Flags the last point added as closing its figure. Clearing open makes a second call harmless.
  void Close() {
    if (open && !dc->pathTypes.empty()) dc->pathTypes.back() |= PT_CLOSEFIGURE;
    open = false;
  }
};
// FreeType announces the start of each contour but not its end, so the previous one is closed here
// and TextDraw closes the last. Returning 0 lets the decomposition go on.
int SinkMove(const FT_Vector* to, void* u) {
  auto* s = (PathSink*)u;
  s->Close();
  s->Add(to->x, to->y, PT_MOVETO);
  s->cx = to->x, s->cy = to->y;
  s->open = true;
  return 0;
}
int SinkLine(const FT_Vector* to, void* u) {
  auto* s = (PathSink*)u;
  s->Add(to->x, to->y, PT_LINETO);
  s->cx = to->x, s->cy = to->y;
  return 0;
}
// The path takes cubics only, so the quadratic is raised exactly: each new control point lies two
// thirds of the way from an end to the old one. On one axis 0, 30, 60 becomes 0, 20, 40, 60.
int SinkConic(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* s = (PathSink*)u;
  double c1x = s->cx + 2.0 / 3.0 * (c->x - s->cx), c1y = s->cy + 2.0 / 3.0 * (c->y - s->cy);
  double c2x = to->x + 2.0 / 3.0 * (c->x - to->x), c2y = to->y + 2.0 / 3.0 * (c->y - to->y);
  s->Add(c1x, c1y, PT_BEZIERTO);
  s->Add(c2x, c2y, PT_BEZIERTO);
  s->Add(to->x, to->y, PT_BEZIERTO);
  s->cx = to->x, s->cy = to->y;
  return 0;
}
int SinkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* s = (PathSink*)u;
  s->Add(c1->x, c1->y, PT_BEZIERTO);
  s->Add(c2->x, c2->y, PT_BEZIERTO);
  s->Add(to->x, to->y, PT_BEZIERTO);
  s->cx = to->x, s->cy = to->y;
  return 0;
}

// Takes device coordinates, so callers add the DC's origin first.
void UnderlineRun(const Target& t, const RECT& b, int x, int y, int w, uint32_t rgb) {
  FillDeviceRect(t, b, RECT{x, y, x + w, y + 1}, rgb);
}

}  // namespace

std::vector<uint32_t> DecodeCp932(const char* text, int length) {
  std::vector<uint32_t> out;
  int n = TextLength(text, length);
  for (int i = 0; i < n;) {
    uint8_t b = (uint8_t)text[i];
    // A pair is consumed whole even when it does not convert, giving one '?' and keeping the scan
    // in step with the following characters.
    if (LeadByte(b) && i + 1 < n) {
      out.push_back(DecodeOne(text + i, 2));
      i += 2;
    } else if (LeadByte(b)) {
      out.push_back('?');  // a lead byte without its trail byte
      ++i;
    } else {
      out.push_back(b < 0x80 ? b : DecodeOne(text + i, 1));
      ++i;
    }
  }
  return out;
}

// Encodes each code point in one to four bytes: U+3042 becomes E3 81 82, from its top 4, middle 6
// and low 6 bits.
std::string Cp932ToUtf8(const char* text, size_t length) {
  std::string out;
  for (uint32_t cp : DecodeCp932(text, (int)length)) {
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xC0 | (cp >> 6));
      out += (char)(0x80 | (cp & 63));
    } else if (cp < 0x10000) {
      out += (char)(0xE0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 63));
      out += (char)(0x80 | (cp & 63));
    } else {
      out += (char)(0xF0 | (cp >> 18));
      out += (char)(0x80 | ((cp >> 12) & 63));
      out += (char)(0x80 | ((cp >> 6) & 63));
      out += (char)(0x80 | (cp & 63));
    }
  }
  return out;
}

// Writes the size only on success, so callers that ignore the result set it to zero beforehand.
bool TextExtent(Dc* dc, const char* text, int length, SIZE* size) {
  Layout lay;
  if (!MakeLayout(dc, text, length, &lay)) return false;
  size->cx = lay.width;
  size->cy = lay.inst->ascent + lay.inst->descent;
  return true;
}

// Here x and y are the top left of the text cell, with the baseline at y + ascent. An open path
// receives outlines; otherwise pixels are painted.
bool TextDraw(Dc* dc, int x, int y, const char* text, int length) {
  Layout lay;
  if (!MakeLayout(dc, text, length, &lay)) return false;
  Instance* in = lay.inst;
  if (dc->pathState == PathState::Open) {
    // Path points stay in page coordinates: the DC's origin is added only in the pixel branch
    // below.
    PathSink sink{dc, (double)x, (double)(y + in->ascent)};
    FT_Outline_Funcs funcs{SinkMove, SinkLine, SinkConic, SinkCubic, 0, 0};
    int pen = 0;
    for (uint32_t cp : lay.cps) {
      // The cache holds bitmaps, not outlines, so each outline is loaded again. One that fails
      // adds nothing to the path, but the pen still moves.
      if (LoadOutline(in, cp)) {
        sink.x0 = x + pen;
        FT_Outline_Decompose(&Face()->glyph->outline, &funcs, &sink);
        sink.Close();
      }
      pen += GlyphFor(in, cp)->advance;
    }
    return true;
  }
  Target t;
  RECT b;
  if (!DcTarget(dc, &t, &b)) return false;
  const int dx = Coord(x) + dc->s.origin.x, dy = Coord(y) + dc->s.origin.y;
  const int cellH = in->ascent + in->descent;
  // The background of the whole run is filled before any glyph, so a glyph that overhangs its cell
  // is not wiped by the next cell.
  if (dc->s.bkMode == OPAQUE) FillDeviceRect(t, b, RECT{dx, dy, dx + lay.width, dy + cellH}, dc->s.bkRgb);
  const uint32_t fg = dc->s.textRgb;
  const int fr = (fg >> 16) & 0xFF, fgG = (fg >> 8) & 0xFF, fb = fg & 0xFF;
  int64_t pen = 0;
  std::vector<uint32_t> row;
  for (uint32_t cp : lay.cps) {
    if (dx + pen > b.right) break;  // the rest lies beyond the picture
    const Glyph* g = GlyphFor(in, cp);
    // The top bearing counts upwards: with ascent 18 and top 15, the first bitmap row is 3 below
    // the top of the cell.
    int gx = (int)(dx + pen) + g->left, gy = dy + in->ascent - g->top;
    for (int j = 0; j < g->height; ++j) {
      int py = gy + j;
      if (py < b.top || py >= b.bottom) continue;
      // Clips the columns before touching the target: with b.left 100 and gx 95 the first column
      // drawn is 5.
      int i0 = std::max(0, (int)b.left - gx), i1 = std::min(g->width, (int)b.right - gx);
      if (i0 >= i1) continue;
      const uint8_t* cov = &g->coverage[(size_t)j * g->width];
      if (!in->antialias) {
        for (int i = i0; i < i1; ++i)
          if (cov[i] >= 128) WritePixel(t, gx + i, py, fg);
        continue;
      }
      // The clipped span is read, blended in memory and written back in one go; pixels with zero
      // coverage go back as they were read.
      row.resize((size_t)(i1 - i0));
      ReadRow(t, gx + i0, py, i1 - i0, row.data());
      for (int i = i0; i < i1; ++i) {
        int a = cov[i];
        if (!a) continue;
        uint32_t d = row[i - i0];
        int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
        dr += ((fr - dr) * a + 127) / 255;
        dg += ((fgG - dg) * a + 127) / 255;
        db += ((fb - db) * a + 127) / 255;
        row[i - i0] = ((uint32_t)dr << 16) | ((uint32_t)dg << 8) | (uint32_t)db;
      }
      WriteRow(t, gx + i0, py, i1 - i0, row.data());
    }
    pen += g->advance;
  }
  Font* f = DcFont(dc);
  // These lines are drawn over the glyphs. The underline sits one row below the baseline row and
  // the strikeout a third of the em above it, 6 rows for em 20.
  if (f && f->log.lfUnderline) UnderlineRun(t, b, dx, dy + in->ascent + 1, lay.width, fg);
  if (f && f->log.lfStrikeOut) UnderlineRun(t, b, dx, dy + in->ascent - in->em / 3, lay.width, fg);
  return true;
}

}  // namespace gdi

using namespace gdi;

// Reads the environment on each call, which lets Face() notice a change. An empty variable counts
// as unset.
const char* Gdi_FontPath() {
  const char* env = std::getenv("QUILLON_FONT");
  if (env && *env) return env;
  return "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  auto f = std::make_unique<Font>();
  f->log = *font;
  // The name may fill the whole array without a terminator, so one is forced.
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  // Widened before negation, because the lowest 32-bit value has no positive counterpart.
  int64_t h = font->lfHeight < 0 ? -(int64_t)font->lfHeight : font->lfHeight;
  if (h == 0) h = 12;
  if (h > 1024) h = 1024;  // larger asks are clamped: glyph bitmaps stay bounded
  f->em = (int)h;
  // No font file is touched here; the face is opened when the font is first measured or drawn
  // with.
  return (HFONT)AddObject(std::move(f));
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  Dc* dc = GetDcObj(hdc);
  // Unlike DrawTextA, a negative length is refused here. Null text is accepted only with length 0.
  if (!dc || length < 0 || (!text && length > 0)) return FALSE;
  if (length == 0) return TRUE;
  return TextDraw(dc, x, y, text, length) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !size || length < 0 || (!text && length > 0)) return FALSE;
  // An empty string still succeeds, with width 0 and the height of the font's cell.
  return TextExtent(dc, text ? text : "", length, size) ? TRUE : FALSE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* m) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !m) return FALSE;
  Font* f = DcFont(dc);
  Instance* in = f ? InstanceFor(f) : nullptr;
  if (!in) return FALSE;
  *m = TEXTMETRICA{};
  m->tmAscent = in->ascent;
  m->tmDescent = in->descent;
  m->tmHeight = in->ascent + in->descent;
  // The part of the cell beyond the em: a 24-pixel cell on em 20 reports 4.
  m->tmInternalLeading = std::max(0, m->tmHeight - in->em);
  m->tmAveCharWidth = GlyphFor(in, 'x')->advance;
  // A full-width kana stands for the widest character, with the em as the floor.
  m->tmMaxCharWidth = std::max(in->em, GlyphFor(in, 0x3042)->advance);
  // Weight 0 means no preference in a LOGFONT, so it is reported as normal.
  m->tmWeight = f->log.lfWeight ? f->log.lfWeight : FW_NORMAL;
  m->tmDigitizedAspectX = m->tmDigitizedAspectY = 96;
  m->tmFirstChar = 0x20;
  m->tmLastChar = 0xFC;
  m->tmDefaultChar = '?';
  m->tmBreakChar = ' ';
  m->tmItalic = f->log.lfItalic;
  m->tmUnderlined = f->log.lfUnderline;
  m->tmStruckOut = f->log.lfStrikeOut;
  m->tmPitchAndFamily = 0x30;  // modern family; the fixed-pitch bit clear means fixed pitch
  m->tmCharSet = f->log.lfCharSet;
  return TRUE;
}

namespace {

struct Line {
  std::string text;
  int underline = -1;  // byte offset of the prefixed character, -1 for none
};

// Splits at line breaks and, with DT_WORDBREAK, wraps to `width` after spaces or between
// double-byte characters (a run that cannot break is cut where it no longer fits).
std::vector<Line> BreakLines(Dc* dc, const std::string& text, const std::vector<int>& underlineAt,
                             UINT format, int width) {
  std::vector<Line> lines;
  // Only the first prefix mark is used; later ones are ignored.
  int under = underlineAt.empty() ? -1 : underlineAt[0];
  // Stores bytes [from, to) as a line and moves the mark into it if it lies there: mark 12 in line
  // [10, 20) becomes 2.
  auto emit = [&](size_t from, size_t to) {
    Line l;
    l.text = text.substr(from, to - from);
    if (under >= (int)from && under < (int)to) l.underline = under - (int)from;
    lines.push_back(l);
  };
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    bool end = i == text.size();
    if (!end && (format & DT_SINGLELINE)) continue;
    // Shift-JIS trail bytes start at 0x40, so a byte scan cannot mistake half a character for a
    // line break.
    if (!end && text[i] != '\n' && text[i] != '\r') continue;
    // One paragraph [start, i).
    if (!(format & DT_WORDBREAK) || width <= 0) {
      emit(start, i);
    } else {
      size_t ls = start;
      while (true) {
        // The line starts at ls; fitEnd is the end of what fits so far, and lastBreak is the
        // latest place where a break is allowed.
        size_t lastBreak = std::string::npos, k = ls, fitEnd = ls;
        bool overflow = false;
        while (k < i) {
          size_t step = LeadByte((uint8_t)text[k]) && k + 1 < i ? 2 : 1;
          if (text[k] == ' ') {  // a space may hang past the edge; the line breaks after it
            lastBreak = ++k;
            fitEnd = k;
            continue;
          }
          SIZE sz{};
          TextExtent(dc, text.data() + ls, (int)(k + step - ls), &sz);
          // The first character is accepted however wide it is, so each pass consumes something
          // and the loop ends.
          if (sz.cx > width && k > ls) {
            overflow = true;
            break;
          }
          if (step == 2) lastBreak = k + 2;
          k += step;
          fitEnd = k;
        }
        if (!overflow) {
          emit(ls, i);
          break;
        }
        // With 10-pixel characters and width 50, "aaa bbb" overflows at the second b. The last
        // break is 4, so "aaa" is emitted without its space and the next line starts at "bbb".
        size_t cut = (lastBreak != std::string::npos && lastBreak > ls) ? lastBreak : fitEnd;
        size_t trimmed = cut;
        while (trimmed > ls && text[trimmed - 1] == ' ') --trimmed;
        emit(ls, trimmed);
        ls = cut;
        while (ls < i && text[ls] == ' ') ++ls;
        if (ls >= i) break;
      }
    }
    if (end) break;
    // CR LF counts as one break and a lone CR or LF as one each. Text that ends in a break gets an
    // empty last line, and empty text gives one empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (format & DT_SINGLELINE) {
    for (auto& l : lines) l.text.erase(std::remove_if(l.text.begin(), l.text.end(), [](char c) { return c == '\r' || c == '\n'; }), l.text.end());
  }
  return lines;
}

}  // namespace

int DrawTextA(HDC hdc, LPCSTR text, int length, RECT* rect, UINT format) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !rect || (!text && length != 0)) return 0;
  int n = TextLength(text, length);
  // The "&" prefix marks the next character underlined; "&&" is one "&".
  std::string shown;
  std::vector<int> underline;
  for (int i = 0; i < n; ++i) {
    uint8_t b = (uint8_t)text[i];
    // Pairs are copied whole, since a trail byte can itself look like a lead byte.
    if (LeadByte(b) && i + 1 < n) {
      shown += text[i];
      shown += text[i + 1];
      ++i;
      continue;
    }
    if (b == '&' && !(format & DT_NOPREFIX)) {
      if (i + 1 < n && text[i + 1] == '&') {
        shown += '&';
        ++i;
      } else if (i + 1 < n) {
        // The mark is the offset where the next character will land: "a&b" shows "ab" with mark 1.
        // A lone "&" at the very end is dropped.
        underline.push_back((int)shown.size());
      }
      continue;
    }
    if (b == '\t' && (format & DT_EXPANDTABS)) {
      // A tab adds at least one space and fills to a multiple of 8 bytes of shown text: from 3 to
      // 8, from 8 to 16.
      do shown += ' ';
      while (shown.size() % 8);
      continue;
    }
    shown += (char)b;
  }
  TEXTMETRICA tm;
  if (!GetTextMetricsA(hdc, &tm)) return 0;
  const int lineH = tm.tmHeight;
  std::vector<Line> lines = BreakLines(dc, shown, underline, format, rect->right - rect->left);
  std::vector<int> widths;
  int maxW = 0;
  for (auto& l : lines) {
    SIZE sz{};
    TextExtent(dc, l.text.data(), (int)l.text.size(), &sz);
    widths.push_back(sz.cx);
    maxW = std::max(maxW, (int)sz.cx);
  }
  const int total = lineH * (int)lines.size();
  // Measuring only: left and top stay, right and bottom are fitted to the lines, and nothing is
  // drawn.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + maxW;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineH) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineH;
  }
  // The clip is narrowed for this call only; both fields are put back after the loop.
  bool hadClip = dc->s.hasClip;
  RECT oldClip = dc->s.clip;
  if (!(format & DT_NOCLIP)) IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
  Target t;
  RECT b;
  bool haveTarget = DcTarget(dc, &t, &b);
  for (size_t i = 0; i < lines.size(); ++i, y += lineH) {
    int x = rect->left;
    // A line wider than the rectangle starts left of it: width 120 in 100 gives an offset of -10.
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - widths[i]) / 2;
    else if (format & DT_RIGHT) x = rect->right - widths[i];
    const Line& l = lines[i];
    if (!l.text.empty()) TextDraw(dc, x, y, l.text.data(), (int)l.text.size());
    // The mark is painted as pixels, so it is left out while a path is being recorded.
    if (l.underline >= 0 && haveTarget && dc->pathState != PathState::Open) {
      SIZE pre{}, ch{};
      TextExtent(dc, l.text.data(), l.underline, &pre);
      int cl = LeadByte((uint8_t)l.text[l.underline]) && l.underline + 1 < (int)l.text.size() ? 2 : 1;
      TextExtent(dc, l.text.data() + l.underline, cl, &ch);
      // The origin is added here because UnderlineRun works in device coordinates, whereas
      // TextDraw adds it itself.
      UnderlineRun(t, b, x + pre.cx + dc->s.origin.x, y + tm.tmAscent + 1 + dc->s.origin.y, ch.cx,
                   dc->s.textRgb);
    }
  }
  dc->s.hasClip = hadClip;
  dc->s.clip = oldClip;
  return total;
}
