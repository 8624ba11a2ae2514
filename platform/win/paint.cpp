// Painting: the surfaces of the top-level windows we draw ourselves, window device contexts,
// composition over the main picture, and host windows of their own.
#include <algorithm>
#include <cstring>

#include "platform/win/internal.h"

namespace win {

void DrawChildFrame(Window* w);

namespace {

bool g_overlayDirty = false;
bool g_composerInstalled = false;
std::vector<uint32_t> g_mainClient;  // the main window's client pixels drawn through its DCs
std::vector<uint32_t> g_mainSnapshot;  // what they were when the first DC opened
int g_mainClientW = 0, g_mainClientH = 0;
int g_mainDCs = 0;

// A DC on the main window draws over the picture the host shows now.
void LoadMainClient() {
  host::Host* h = Host();
  if (!h) return;
  PixelView last = h->LastPresented();
  std::fill(g_mainClient.begin(), g_mainClient.end(), 0u);
  if (last.Valid() && last.kind == PixelKind::XRGB8888) {
    int w = std::min(last.width, g_mainClientW), hh = std::min(last.height, g_mainClientH);
    for (int y = 0; y < hh; ++y)
      std::memcpy(&g_mainClient[(size_t)y * g_mainClientW], last.Row(y), (size_t)w * 4);
  }
  g_mainSnapshot = g_mainClient;
}

struct OpenDC {
  HDC dc;
  HWND hwnd;
};
std::vector<OpenDC> g_dcs;

bool MainShown() { return g_main && (g_main->style & WS_VISIBLE) && !g_main->minimised; }

void BlitSurface(const PixelView& frame, Window* t, int fx, int fy) {
  for (int y = 0; y < t->surfaceH; ++y) {
    int dy = fy + y;
    if (dy < 0 || dy >= frame.height) continue;
    int x0 = std::max(0, -fx), x1 = std::min(t->surfaceW, frame.width - fx);
    if (x1 <= x0) continue;
    std::memcpy(frame.Row(dy) + (size_t)(fx + x0) * 4, &t->surface[(size_t)y * t->surfaceW + x0],
                (size_t)(x1 - x0) * 4);
  }
}

void Compose(void*, const PixelView& frame) {
  if (!g_main) return;
  int bar = MenuBarHeightOf(g_main);
  if (bar > 0) PaintMenuBar(g_main, frame, 0, 0);
  POINT o = ClientOrigin(g_main);
  int ox = -o.x, oy = bar - o.y;  // screen -> frame
  for (Window* t : TopLevels()) {
    if (!IsComposited(t)) continue;
    RECT r = WindowRectOnScreen(t);
    BlitSurface(frame, t, r.left + ox, r.top + oy);
  }
  PaintOpenMenus(frame, ox, oy);
}

// The client part of a drawn window's surface, for a host window of its own.
void PresentOwn(Window* t) {
  host::Host* h = Host();
  if (!h || !t->hostWindow) return;
  Frame f = NonClientOf(t);
  RECT c = ClientRectOnScreen(t);
  int cw = c.right - c.left, ch = c.bottom - c.top;
  if (cw <= 0 || ch <= 0 || t->surface.empty()) return;
  PixelView v;
  v.bits = reinterpret_cast<uint8_t*>(&t->surface[(size_t)f.top * t->surfaceW + f.left]);
  v.width = cw;
  v.height = ch;
  v.pitch = t->surfaceW * 4;
  v.kind = PixelKind::XRGB8888;
  h->PresentWindow(t->hostWindow, v);
}

}  // namespace

bool IsComposited(Window* w) {
  return w && !w->parent && w != g_main && (w->style & WS_VISIBLE) && !w->hostWindow &&
         !w->minimised && MainShown();
}

void MarkOverlayDirty() { g_overlayDirty = true; }

void MarkDrawn(Window* w) {
  Window* top = TopLevelOf(w);
  if (top && top->hostWindow) top->surfaceDirty = true;
  else g_overlayDirty = true;
}

void InstallComposer() {
  if (g_composerInstalled) return;
  if (host::Host* h = Host()) {
    h->SetComposeHook(&Compose, nullptr);
    g_composerInstalled = true;
  }
}

void UpdateMenuBarHost() {
  if (host::Host* h = Host()) h->SetMenuBarHeight(g_main ? MenuBarHeightOf(g_main) : 0);
  MarkOverlayDirty();
}

void EnsureSurface(Window* w) {
  if (w->parent) return;
  if (w == g_main) {
    RECT c = ClientRectOnScreen(w);
    int cw = c.right - c.left, ch = c.bottom - c.top;
    if (cw != g_mainClientW || ch != g_mainClientH) {
      g_mainClientW = cw;
      g_mainClientH = ch;
      g_mainClient.assign((size_t)cw * ch, 0);
    }
    return;
  }
  int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  if (ww != w->surfaceW || wh != w->surfaceH) {
    w->surfaceW = ww;
    w->surfaceH = wh;
    w->surface.assign((size_t)ww * wh, kFace);
    w->needFrame = true;
    w->needPaint = true;
  }
  // A drawn window shown while no main picture is visible gets a host window of its own.
  if ((w->style & WS_VISIBLE) && !w->hostWindow && (w->ownHostWindow || !MainShown())) {
    if (host::Host* h = Host()) {
      RECT c = ClientRectOnScreen(w);
      w->hostWindow = h->OpenWindow(c.right - c.left, c.bottom - c.top,
                                    Cp932ToUtf8Lossy(w->text.c_str()).c_str());
      w->surfaceDirty = true;
    }
  }
}

void FlushOverlay() {
  for (Window* t : TopLevels())
    if (t != g_main && t->needFrame && (t->style & WS_VISIBLE)) {
      EnsureSurface(t);
      DrawNonClient(t);
      t->needFrame = false;
      MarkDrawn(t);
    }
  host::Host* h = Host();
  if (!h) return;
  // Windows of their own are shown when they were drawn; the main frame when its overlay
  // changed.
  for (Window* t : TopLevels())
    if (t->hostWindow && (t->style & WS_VISIBLE) && t->surfaceDirty) {
      t->surfaceDirty = false;
      PresentOwn(t);
    }
  if (!g_overlayDirty) return;
  g_overlayDirty = false;
  if (g_main) h->Recompose();
}

Canvas CanvasOf(Window* top) {
  Canvas c;
  if (top == g_main) {
    c.px = g_mainClient.data();
    c.w = g_mainClientW;
    c.h = g_mainClientH;
  } else {
    c.px = top->surface.data();
    c.w = top->surfaceW;
    c.h = top->surfaceH;
  }
  c.clip = RECT{0, 0, c.w, c.h};
  return c;
}

Canvas CanvasForChild(Window* w) {
  Window* top = TopLevelOf(w);
  EnsureSurface(top);
  Canvas c = CanvasOf(top);
  // Surface pixel (0, 0) is the top-level window's corner, or the main window's client corner.
  POINT base = top == g_main ? ClientOrigin(top) : POINT{WindowRectOnScreen(top).left, WindowRectOnScreen(top).top};
  POINT o = ClientOrigin(w);
  c.ox = o.x - base.x;
  c.oy = o.y - base.y;
  RECT cl = ClientRectOnScreen(w);
  // Clip to the client area of the window and of each of its ancestors.
  RECT clip = {cl.left - base.x, cl.top - base.y, cl.right - base.x, cl.bottom - base.y};
  for (Window* p = w->parent; p; p = p->parent) {
    RECT pc = ClientRectOnScreen(p);
    clip.left = std::max(clip.left, pc.left - base.x);
    clip.top = std::max(clip.top, pc.top - base.y);
    clip.right = std::min(clip.right, pc.right - base.x);
    clip.bottom = std::min(clip.bottom, pc.bottom - base.y);
  }
  clip.left = std::max<LONG>(clip.left, 0);
  clip.top = std::max<LONG>(clip.top, 0);
  clip.right = std::min(clip.right, (LONG)c.w);
  clip.bottom = std::min(clip.bottom, (LONG)c.h);
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  c.clip = clip;
  return c;
}

void ResetPainting() {
  g_overlayDirty = false;
  g_composerInstalled = false;
  g_mainClient.clear();
  g_mainClientW = g_mainClientH = 0;
  for (auto& d : g_dcs) DestroyCanvasDC(d.dc);
  g_dcs.clear();
  if (host::Host* h = Host()) {
    h->SetComposeHook(nullptr, nullptr);
    h->SetMenuBarHeight(0);
  }
}

void PresentClient(HWND hwnd, const PixelView& picture) {
  host::Host* h = Host();
  if (!h) return;
  Window* w = hwnd ? Lookup(hwnd) : g_main;
  if (w && w != g_main && w->hostWindow) {
    h->PresentWindow(w->hostWindow, picture);
    return;
  }
  h->Present(picture);
}

HWND MainWindow() { return g_main ? g_main->handle : nullptr; }

}  // namespace win

using namespace win;

namespace {

HDC WindowGetDC(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  Window* top = TopLevelOf(w);
  if (top == g_main) {
    EnsureSurface(top);
    if (g_mainDCs++ == 0) LoadMainClient();
  }
  HDC dc = CreateCanvasDC(CanvasForChild(w), w);
  if (dc) g_dcs.push_back(OpenDC{dc, hwnd});
  else if (top == g_main) --g_mainDCs;
  return dc;
}

int WindowReleaseDC(HWND hwnd, HDC dc) {
  for (size_t i = 0; i < g_dcs.size(); ++i)
    if (g_dcs[i].dc == dc && g_dcs[i].hwnd == hwnd) {
      DestroyCanvasDC(dc);
      g_dcs.erase(g_dcs.begin() + (ptrdiff_t)i);
      Window* w = Lookup(hwnd);
      Window* top = w ? TopLevelOf(w) : nullptr;
      // Only a DC that drew something presents; a paint that presents through DirectDraw
      // between BeginPaint and EndPaint must not be covered by the older picture.
      if (top && top == g_main && --g_mainDCs == 0 && !g_mainClient.empty() &&
          g_mainClient != g_mainSnapshot) {
        PixelView v;
        v.bits = reinterpret_cast<uint8_t*>(g_mainClient.data());
        v.width = g_mainClientW;
        v.height = g_mainClientH;
        v.pitch = g_mainClientW * 4;
        v.kind = PixelKind::XRGB8888;
        PresentClient(top->handle, v);
      }
      if (w) MarkDrawn(w);
      return 1;
    }
  return 0;
}

}  // namespace

namespace win {
void InstallDCHooks() { Gdi_SetWindowDCHooks(&WindowGetDC, &WindowReleaseDC); }
}  // namespace win

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  w->needPaint = false;
  if (ps) {
    std::memset(ps, 0, sizeof *ps);
    GetClientRect(hwnd, &ps->rcPaint);
    ps->fErase = TRUE;
  }
  DrawChildFrame(w);
  // Erase with the class background (our dialogs and controls paint their own).
  CallProc(w, WM_ERASEBKGND, 0, 0);
  HDC dc = WindowGetDC(hwnd);
  if (ps) ps->hdc = dc;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) WindowReleaseDC(hwnd, ps->hdc);
  if (Window* w = Lookup(hwnd)) MarkDrawn(w);
  return TRUE;
}
