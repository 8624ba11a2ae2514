// The clipboard, kept in this process (text is also exported to the desktop through the host),
// and opening web and mail addresses through the host.
#include <cstring>
#include <map>
#include <strings.h>

#include "platform/gdi/gdi_internal.h"
#include "platform/host/host.h"
#include "platform/sys/heap.h"


namespace gdi {
namespace {

bool g_open = false;
HWND g_owner = nullptr;
std::map<UINT, HANDLE> g_data;

void Release(HANDLE h) {
  if (h) GlobalFree(h);
}

// The text of a CF_TEXT block, up to its terminating zero and never past its size.
std::string BlockText(HANDLE h) {
  const char* p = (const char*)GlobalLock(h);
  if (!p) return {};
  size_t limit = GlobalSize(h);
  size_t n = 0;
  while (n < limit && p[n]) ++n;
  std::string text(p, n);
  GlobalUnlock(h);
  return text;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

BOOL OpenClipboard(HWND owner) {
  if (g_open && owner != g_owner) return FALSE;
  g_open = true;
  g_owner = owner;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!g_open) return FALSE;
  for (auto& kv : g_data) Release(kv.second);
  g_data.clear();
  if (host::Host* h = host::Current()) h->ClearClipboard();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!g_open || !data || format == 0) return nullptr;
  auto it = g_data.find(format);
  if (it != g_data.end() && it->second != data) Release(it->second);
  g_data[format] = data;
  if (format == CF_TEXT) {
    std::string text = BlockText(data);
    std::string utf8 = Cp932ToUtf8(text.data(), text.size());
    if (host::Host* h = host::Current()) h->ExportClipboardText(utf8.c_str());
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!g_open) return nullptr;
  auto it = g_data.find(format);
  return it == g_data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) { return g_data.count(format) ? TRUE : FALSE; }

BOOL CloseClipboard() {
  if (!g_open) return FALSE;
  g_open = false;
  g_owner = nullptr;
  return TRUE;
}

HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR operation, LPCSTR file, LPCSTR /*parameters*/,
                        LPCSTR /*directory*/, INT /*show*/) {
  auto result = [](intptr_t v) { return (HINSTANCE)v; };
  if (operation && std::strcmp(operation, "open") != 0) return result(SE_ERR_NOASSOC);
  if (!file) return result(SE_ERR_FNF);
  // Only addresses go out; programs and documents are never started.
  static const char* const kSchemes[] = {"http://", "https://", "mailto:"};
  bool known = false;
  for (const char* s : kSchemes) known = known || strncasecmp(file, s, std::strlen(s)) == 0;
  if (!known) {
    Log("address refused: \"%s\"", file);
    return result(SE_ERR_NOASSOC);
  }
  size_t n = std::strlen(file);
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = (uint8_t)file[i];
    if (c <= 0x20 || c == 0x7F) {
      Log("address refused: \"%s\"", file);
      return result(SE_ERR_NOASSOC);
    }
  }
  std::string utf8 = Cp932ToUtf8(file, n);
  host::Host* h = host::Current();
  if (!h || !h->OpenAddress(utf8.c_str())) return result(SE_ERR_ACCESSDENIED);
  return result(42);
}
