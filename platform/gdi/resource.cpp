// Numbered resources of the program (bitmaps, cursors, icons) registered by res/, image loading
// from files and resources, and the system cursors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "platform/gdi/gdi_internal.h"
#include "platform/sys/files.h"

namespace gdi {
namespace {

// Pixels are packed without padding: pixel x, y is argb[y * width + x].
struct Picture {
  std::vector<uint32_t> argb;
  int width = 0, height = 0, hotX = 0, hotY = 0;
};

// Whole BMP images as registered, parsed anew at each load, so every load of a bitmap yields its
// own handle, unlike cursors and icons.
std::map<int, std::vector<uint8_t>> g_bitmaps;
std::map<int, Picture> g_cursors, g_icons;
// Loaded cursors and icons are shared, as the system shares them: one handle per id.
std::map<int, HGDIOBJ> g_loadedCursors, g_loadedIcons, g_systemCursors;
// Null selects DefaultReader.
Gdi_FileReader g_reader = nullptr;

// 256 MiB.
constexpr size_t kMaxFile = 256u << 20;

// The program's DOS-style paths go through the file layer (drive C:, case-insensitive names);
// a name it cannot place is tried as a host path.
bool DefaultReader(LPCSTR path, uint8_t** data, size_t* size) {
  std::string host;
  if (!sys::FindHostPath(path, &host)) host = path;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Only regular files pass, since the size of a pipe or device says nothing about its content.
  // The limit is checked before anything is allocated.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > kMaxFile) {
    close(fd);
    return false;
  }
  size_t n = (size_t)st.st_size;
  // An empty file still asks for one byte, because malloc(0) may return null and would look like a
  // failed allocation.
  uint8_t* buf = (uint8_t*)std::malloc(n ? n : 1);
  size_t got = 0;
  while (buf && got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    // A read may return fewer bytes than asked, so the loop goes on until n. An error or an early
    // end leaves got short, and the check below then rejects the file.
    if (r <= 0) break;
    got += (size_t)r;
  }
  close(fd);
  // The outputs are set only on full success; from then on the caller owns the buffer and releases
  // it with std::free.
  if (!buf || got != n) {
    std::free(buf);
    return false;
  }
  *data = buf;
  *size = n;
  return true;
}

// A resource number from MAKEINTRESOURCEA or a "#123" name.
bool ResourceId(LPCSTR name, int* id) {
  if (!name) return false;
  // Must come before name is dereferenced: a numbered name is a small integer in a pointer's
  // place, not an address.
  if (IS_INTRESOURCE(name)) {
    *id = (int)(WORD)(ULONG_PTR)name;
    return true;
  }
  if (name[0] != '#' || !name[1]) return false;
  long v = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Testing after each digit keeps v from overflowing however long the name is: "#123" passes
    // through 1, 12 and 123, while "#65536" fails on its last digit.
    if (v > 65535) return false;
  }
  *id = (int)v;
  return true;
}

// Serves both cursors and icons; kind alone tells them apart in later lookups. The new object is
// handed over to AddObject, which returns its handle.
HGDIOBJ MakeCursor(const Picture& p, Kind kind) {
  auto c = std::make_unique<CursorObj>(kind);
  c->stock = true;
  c->argb = p.argb;
  c->width = p.width;
  c->height = p.height;
  c->hotX = p.hotX;
  c->hotY = p.hotY;
  return AddObject(std::move(c));
}

// The system pointer: a black-edged white arrow, hot spot at its tip.
Picture SystemArrow() {
  static const char* const rows[] = {
      "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
      "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
      "X.........X ", "X......XXXXX", "X...X..X    ", "X..XX..X    ", "X.X  X..X   ",
      "XX   X..X   ", "X     X..X  ", "      X..X  ", "       XX   "};
  Picture p;
  // The size must agree with the strings above, 19 rows of 12 characters, because the loop indexes
  // them without a check.
  p.width = 12;
  p.height = 19;
  p.argb.assign((size_t)p.width * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      char c = rows[y][x];
      // X is opaque black, a dot opaque white, and a blank is 0, fully transparent.
      p.argb[(size_t)y * p.width + x] = c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0;
    }
  return p;
}

// Gives a view straight into the object's pixels, not a copy, so it must not be used after the
// object is freed. The stride is in bytes: the 12-pixel arrow has 48.
bool PictureOf(HGDIOBJ h, Kind kind, Gdi_CursorImage* out) {
  CursorObj* c = As<CursorObj>(h, kind);
  if (!c || !out) return false;
  out->argb = PixelView{(uint8_t*)c->argb.data(), c->width, c->height, c->width * 4, PixelKind::ARGB8888};
  out->hotX = c->hotX;
  out->hotY = c->hotY;
  return true;
}

// Everything is validated before the table is touched, so a rejected picture leaves the earlier
// one under that id in place.
bool StorePicture(std::map<int, Picture>* table, int id, const uint32_t* argb, int w, int h,
                  int hx, int hy) {
  if (!argb || w <= 0 || h <= 0 || w > 256 || h > 256) return false;
  Picture p;
  p.argb.assign(argb, argb + (size_t)w * h);
  p.width = w;
  p.height = h;
  // The hot spot is forced inside the image: with a width of 32, 40 becomes 31 and -3 becomes 0.
  p.hotX = hx < 0 ? 0 : hx >= w ? w - 1 : hx;
  p.hotY = hy < 0 ? 0 : hy >= h ? h - 1 : hy;
  (*table)[id] = std::move(p);
  return true;
}

// Takes over hb: the result is either hb itself, unchanged, or a new bitmap with hb deleted. The
// caller must go on with the returned handle only, which is null if the new bitmap could not be
// created.
HBITMAP Resize(HBITMAP hb, int cx, int cy) {
  BITMAP bm{};
  if (!GetObjectA(hb, sizeof bm, &bm) || (cx <= 0 && cy <= 0)) return hb;
  // A size that is not positive keeps that side: a 64 x 32 bitmap asked for as 128 x 0 becomes 128
  // x 32.
  if (cx <= 0) cx = bm.bmWidth;
  if (cy <= 0) cy = bm.bmHeight;
  if (cx == bm.bmWidth && cy == bm.bmHeight) return hb;
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  HBITMAP out = CreateCompatibleBitmap(nullptr, cx, cy);
  if (out) {
    HGDIOBJ os = SelectObject(src, hb), od = SelectObject(dst, out);
    StretchBlt(dst, 0, 0, cx, cy, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    // Both bitmaps are selected out before the DCs and hb are deleted, since GDI does not delete a
    // bitmap that is still selected into a DC.
    SelectObject(src, os);
    SelectObject(dst, od);
  }
  DeleteDC(src);
  DeleteDC(dst);
  DeleteObject(hb);
  return out;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

// Copies the bytes, so the caller may release its own; registering an id again replaces the old
// data.
bool Gdi_RegisterBitmapResource(int id, const uint8_t* data, size_t size) {
  if (!data || size == 0 || id < 0 || id > 65535) return false;
  g_bitmaps[id].assign(data, data + size);
  return true;
}

bool Gdi_RegisterCursorResource(int id, const uint32_t* argb, int width, int height, int hotX,
                                int hotY) {
  if (id < 0 || id > 65535) return false;
  // Forgets the cached handle, so that the next LoadCursorA builds one from the new picture.
  g_loadedCursors.erase(id);
  return StorePicture(&g_cursors, id, argb, width, height, hotX, hotY);
}

bool Gdi_RegisterIconResource(int id, const uint32_t* argb, int width, int height) {
  if (id < 0 || id > 65535) return false;
  g_loadedIcons.erase(id);
  return StorePicture(&g_icons, id, argb, width, height, 0, 0);
}

// Handles from earlier loads of program cursors and icons become invalid here. The system ones in
// g_systemCursors are kept.
void Gdi_ClearResources() {
  g_bitmaps.clear();
  g_cursors.clear();
  g_icons.clear();
  for (auto& kv : g_loadedCursors) FreeObject(kv.second);
  for (auto& kv : g_loadedIcons) FreeObject(kv.second);
  g_loadedCursors.clear();
  g_loadedIcons.clear();
}

// A custom reader must allocate its buffer with malloc, because LoadImageA releases it with
// std::free. Passing null brings back DefaultReader.
void Gdi_SetFileReader(Gdi_FileReader reader) { g_reader = reader; }

bool Gdi_GetCursorImage(HCURSOR cursor, Gdi_CursorImage* out) {
  return PictureOf((HGDIOBJ)cursor, Kind::Cursor, out);
}
bool Gdi_GetIconImage(HICON icon, Gdi_CursorImage* out) {
  return PictureOf((HGDIOBJ)icon, Kind::Icon, out);
}

// Cursors and icons go to their own loaders, which take neither size nor flags. Bitmaps come from
// a file or from the registered table, and the caller owns the resulting handle.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
  if (type == IMAGE_CURSOR) return LoadCursorA(instance, name);
  if (type == IMAGE_ICON) return LoadIconA(instance, name);
  if (type != IMAGE_BITMAP || !name) return nullptr;
  const bool section = (flags & LR_CREATEDIBSECTION) != 0;
  HBITMAP hb = nullptr;
  if (flags & LR_LOADFROMFILE) {
    // A number cannot serve as a path, so it is refused before any reader treats it as a string.
    if (IS_INTRESOURCE(name)) return nullptr;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!(g_reader ? g_reader : DefaultReader)(name, &data, &size)) {
      Log("bitmap file \"%s\" cannot be read", name);
      return nullptr;
    }
    hb = Gdi_CreateBitmapFromBmp(nullptr, data, size, section);
    std::free(data);
  } else {
    int id;
    if (!ResourceId(name, &id)) return nullptr;
    auto it = g_bitmaps.find(id);
    if (it == g_bitmaps.end()) {
      Log("no bitmap resource %d", id);
      return nullptr;
    }
    hb = Gdi_CreateBitmapFromBmp(nullptr, it->second.data(), it->second.size(), section);
  }
  if (!hb) return nullptr;
  // With the zero sizes of LoadBitmapA, Resize returns the bitmap as it is.
  if (!section && !(flags & LR_DEFAULTSIZE)) hb = Resize(hb, width, height);
  return (HANDLE)hb;
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  return (HBITMAP)LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, 0);
}

// A null instance asks for a system cursor, any other for one registered by the program. Either
// way the handle is made on first use and cached, so repeated loads return the same one.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  int id;
  if (!ResourceId(name, &id)) return nullptr;
  if (!instance) {
    // System cursors: one arrow stands for every shape the game never shows.
    auto it = g_systemCursors.find(id);
    if (it != g_systemCursors.end()) return (HCURSOR)it->second;
    // Only ids in the system's range create an arrow, and each id gets its own handle although the
    // picture is the same.
    if (id < 32512 || id > 32651) return nullptr;
    return (HCURSOR)(g_systemCursors[id] = MakeCursor(SystemArrow(), Kind::Cursor));
  }
  auto it = g_loadedCursors.find(id);
  if (it != g_loadedCursors.end()) return (HCURSOR)it->second;
  auto res = g_cursors.find(id);
  if (res == g_cursors.end()) return nullptr;
  return (HCURSOR)(g_loadedCursors[id] = MakeCursor(res->second, Kind::Cursor));
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  int id;
  if (!ResourceId(name, &id)) return nullptr;
  if (!instance) {
    // System icons share the map with system cursors under negated ids: icon 32512 is stored at
    // -32512, so it cannot be mistaken for cursor 32512, which has a different Kind.
    auto it = g_systemCursors.find(-id);
    if (it != g_systemCursors.end()) return (HICON)it->second;
    if (id < 32512 || id > 32518) return nullptr;
    return (HICON)(g_systemCursors[-id] = MakeCursor(SystemArrow(), Kind::Icon));
  }
  auto it = g_loadedIcons.find(id);
  if (it != g_loadedIcons.end()) return (HICON)it->second;
  auto res = g_icons.find(id);
  // An id that was never registered returns null and caches nothing, so it can still load once it
  // is registered.
  if (res == g_icons.end()) return nullptr;
  return (HICON)(g_loadedIcons[id] = MakeCursor(res->second, Kind::Icon));
}

// Shared cursors and icons live as long as the program; destroying one is accepted and ignored.
BOOL DestroyCursor(HCURSOR cursor) { return Lookup((HGDIOBJ)cursor, Kind::Cursor) ? TRUE : FALSE; }
BOOL DestroyIcon(HICON icon) { return Lookup((HGDIOBJ)icon, Kind::Icon) ? TRUE : FALSE; }
