// The clipboard (text exported through the host, bitmaps kept in the process) and opening
// addresses through the host.
#include <cstring>
#include <string>

#include "platform/host/headless.h"
#include "platform/sys/heap.h"
#include "tests/platform/gdi/fixture.h"

namespace {

// A block the clipboard may own.
HANDLE Block(const void* data, size_t n) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(h), data, n);
  GlobalUnlock(h);
  return h;
}

struct HostScope {
  host::HeadlessHost h;
  HostScope() { host::SetCurrent(&h); }
  ~HostScope() { host::SetCurrent(nullptr); }
};

}  // namespace

TEST(GdiClipboard, TextGoesToTheDesktopAsUtf8AndBitmapsStayHere) {
  HostScope hs;
  HANDLE early = Block("x", 2);
  EXPECT_EQ(SetClipboardData(CF_TEXT, early), nullptr);  // not open: the caller keeps its block
  GlobalFree(early);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard((HWND)(uintptr_t)0x99));  // someone else while it is open
  ASSERT_TRUE(EmptyClipboard());
  const char log[] = "[Information]\r\nVersion: \x82\xa0 1.51";
  HANDLE text = Block(log, sizeof log);
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  ASSERT_EQ(hs.h.ClipboardTexts().size(), 1u);
  EXPECT_EQ(hs.h.ClipboardTexts()[0], "[Information]\r\nVersion: \xe3\x81\x82 1.51");

  std::vector<uint8_t> dib(44 + 4, 0);
  BITMAPINFOHEADER bih{40, 1, 1, 1, 16, BI_RGB, 4, 0, 0, 0, 0};
  std::memcpy(dib.data(), &bih, sizeof bih);
  HANDLE img = Block(dib.data(), dib.size());
  EXPECT_EQ(SetClipboardData(CF_DIB, img), img);
  EXPECT_EQ(hs.h.ClipboardTexts().size(), 1u);  // nothing more left the process
  EXPECT_EQ(GetClipboardData(CF_DIB), img);
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);  // reading needs it open
  EXPECT_FALSE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  // A text block without its terminating zero is read no further than the block goes.
  SetClipboardData(CF_TEXT, Block("abc", 3));
  EXPECT_EQ(hs.h.ClipboardTexts().back(), "abc");
  EmptyClipboard();
  CloseClipboard();
}

TEST(GdiShell, OnlyWebAndMailAddressesAreOpened) {
  HostScope hs;
  const struct {
    const char* op;
    const char* file;
    bool opened;
  } cases[] = {
      {"open", "http://www.example.com/", true},
      {nullptr, "https://www.example.com/support?q=1", true},
      {"open", "HTTPS://WWW.EXAMPLE.COM/", true},
      {"open", "mailto:support@example.com", true},
      {"open", "file:///etc/passwd", false},
      {"open", "C:\\game\\readme.txt", false},
      {"open", "notepad.exe", false},
      {"open", "/bin/sh", false},
      {"open", "http://example.com/a b", false},
      {"open", "http://example.com/\n", false},
      {"open", "javascript:alert(1)", false},
      {"print", "http://www.example.com/", false},
      {"open", nullptr, false},
  };
  size_t opened = 0;
  for (const auto& c : cases) {
    intptr_t r = (intptr_t)ShellExecuteA(nullptr, c.op, c.file, nullptr, nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(r > 32, c.opened) << (c.file ? c.file : "(null)");
    if (c.opened) {
      ++opened;
      ASSERT_EQ(hs.h.OpenedAddresses().size(), opened);
      EXPECT_EQ(hs.h.OpenedAddresses().back(), c.file);
    }
  }
  EXPECT_EQ(hs.h.OpenedAddresses().size(), opened);
}
