// The demo program run whole: on the headless host driven by a QUILLON_DRIVE file (menu,
// dialog with every control kind, message box, Japanese text, frames dumped), and on the sdl
// host's offscreen driver.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "testkit/drive.h"
#include "testkit/testdir.h"
#include "tests/platform/demo/demo.h"

namespace {

struct Png {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[(size_t)y * w + x]; }
};

bool ReadPng(const std::string& path, Png* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out->w = (int)png_get_image_width(png, info);
  out->h = (int)png_get_image_height(png, info);
  std::vector<uint8_t> row(png_get_rowbytes(png, info));
  out->px.assign((size_t)out->w * out->h, 0);
  for (int y = 0; y < out->h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < out->w; ++x)
      out->px[(size_t)y * out->w + x] = ((uint32_t)row[x * 3] << 16) | ((uint32_t)row[x * 3 + 1] << 8) | row[x * 3 + 2];
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

int Count(const Png& p, int x0, int y0, int x1, int y1, uint32_t rgb) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.At(x, y) == rgb;
  return n;
}

constexpr uint32_t kFace = 0xD4D0C8, kCaption = 0x0A246A;

}  // namespace

TEST(Demo, AWholeHeadlessRunDrivenByADriveFile) {
  std::string dir = testkit::TestDir();
  testkit::DriveWriter d;
  d.Limit(6000);
  d.Click(100, 12, -10);  // the File menu
  d.Dump(300, dir + "/menu.png");
  d.Key(400, "ESCAPE");
  d.Key(420, "ESCAPE");
  d.Key(600, "F8");  // the accelerator opens the dialog
  d.Dump(900, dir + "/dialog.png");
  d.Down(1000, 401, 172);  // drag the trackbar's thumb
  d.Move(1016, 420, 172);
  d.Move(1024, 440, 172);
  d.Up(1032, 440, 172);
  d.Click(1100, 145, 146);  // the check box
  d.Click(1200, 342, 262);  // a list row, then its label to edit
  d.Click(1300, 342, 262);
  d.Text(1400, "777");
  d.Key(1500, "RETURN");
  d.Dump(1550, dir + "/edited.png");
  d.Click(1600, 173, 368);  // "Message...": the message box over the dialog
  d.Dump(1900, dir + "/box.png");
  d.Answer(2000, "YES");
  d.Answer(2200, "OK");
  d.Dump(2300, dir + "/after.png");
  d.Quit(2400);
  std::string file = dir + "/run.drive";
  ASSERT_TRUE(d.Save(file));

  // The real program's path: the host comes from the environment.
  setenv("QUILLON_HOST", "headless", 1);
  setenv("QUILLON_DRIVE", file.c_str(), 1);
  host::SetCurrent(nullptr);
  win::ResetForTests();
  ASSERT_STREQ(host::Current()->Name(), "headless");
  ASSERT_TRUE(demo::Start());
  EXPECT_EQ(demo::Run(), 0);
  unsetenv("QUILLON_DRIVE");

  const demo::Results& r = demo::Seen();
  EXPECT_EQ(r.dialogResult, IDOK);
  EXPECT_EQ(r.boxResult, IDYES);
  EXPECT_TRUE(r.checked);
  EXPECT_EQ(r.trackEnd, 1);
  EXPECT_GT(r.lastTrackPos, 40);
  EXPECT_EQ(r.editedLabel, "777");

  Png menu, dialog, box, after;
  ASSERT_TRUE(ReadPng(dir + "/menu.png", &menu));
  ASSERT_TRUE(ReadPng(dir + "/dialog.png", &dialog));
  ASSERT_TRUE(ReadPng(dir + "/box.png", &box));
  ASSERT_TRUE(ReadPng(dir + "/after.png", &after));
  ASSERT_EQ(dialog.w, 640);
  ASSERT_EQ(dialog.h, 500);  // the bar's 20 rows above the 640 x 480 client
  // The bar in every frame; the File popup open below it only in the first.
  EXPECT_GT(Count(after, 0, 0, 640, 19, kFace), 640 * 10);
  EXPECT_GT(Count(menu, 0, 20, 100, 100, kFace), 2000);
  EXPECT_LT(Count(after, 0, 20, 100, 100, kFace), 50);
  // The dialog's caption bar at its centred place, gone after it closed.
  EXPECT_GT(Count(dialog, 120, 110, 520, 126, kCaption), 4000);
  EXPECT_LT(Count(after, 120, 110, 520, 126, kCaption), 10);
  // The message box on top of the dialog: a second caption in the middle of the screen.
  EXPECT_GT(Count(box, 0, 0, 640, 500, kCaption), Count(dialog, 0, 0, 640, 500, kCaption) + 2000);
  // The Japanese title of the main window is inked in its colour.
  EXPECT_GT(Count(after, 20, 40, 400, 66, 0xFFE678), 200);
}

TEST(Demo, OpensOnTheSdlHost) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The software renderer: the offscreen driver's GL stack leaks inside its own libraries,
  // which the sanitizer build would report.
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  std::unique_ptr<host::Host> sdl(host::CreateSdlHost());
  ASSERT_TRUE(sdl);
  host::SetCurrent(sdl.get());
  win::ResetForTests();
  ASSERT_TRUE(demo::Start());
  // A timer ends the run after a few real frames; the picture must have reached the host.
  struct Quit {
    static void Proc(HWND, UINT, UINT_PTR, DWORD) { SendMessageA(win::MainWindow(), WM_CLOSE, 0, 0); }
  };
  SetTimer(nullptr, 0, 200, &Quit::Proc);
  EXPECT_EQ(demo::Run(), 0);
  PixelView last = sdl->LastPresented();
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.height, 480);
  win::ResetForTests();
  host::SetCurrent(nullptr);
}
