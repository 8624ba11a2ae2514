// The effect movie overlay that carries the big techniques without Direct3D, and the small
// surface services beside it: a render-target texture, a copy through device contexts, vertex
// recolouring and a ground shadow quad.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/files.h"
#include "core/task.h"
#include "effects/toolkit/fx_screen.h"
#include "media/d3d_state.h"

// Plays one AVI movie over a surface and offers a few independent surface and vertex helpers. The
// movie's state is in the globals below: opening resets them, each draw moves the position on by
// elapsed milliseconds, and the draw that reaches the end closes the file. Fx_SetMovieDelta stores
// time for the next Fx_DrawMovie to use up, while Fx_DrawMovieFrame takes it directly. The shadow
// quad runs apart from this as a task: Fx_ShadowQuad builds a record and hands it to the slot, and
// ShadowQuadProc draws it and frees it on TASK_DESTROY.
AviMovie g_FxMovie;
// Counted in frames, with the fraction kept between draws; a negative value means nothing has been
// drawn since the movie was opened.
float g_FxMoviePosition = -1.0f;
DWORD g_FxMovieDelta = 0;

int Fx_OpenMovie(const char* name) {
  // Closing first means that a failed open leaves the state cleared and the playing flag at 0.
  Fx_CloseMovie();
  if (!name || AVI_Open(ResolvePath(PATH_MOVIE, name), nullptr, &g_FxMovie) != 0) return 0;
  g_FxMoviePosition = -1.0f;
  g_FxMovieDelta = 0;
  Fx_SetMoviePlaying(1);
  return 1;
}

// Replaces the stored time instead of adding to it, so of two calls before a draw only the second
// counts.
void Fx_SetMovieDelta(DWORD ms) { g_FxMovieDelta = ms; }

int Fx_DrawMovie(IDDSurface* dest) {
  const int r = Fx_DrawMovieFrame(dest, g_FxMovieDelta);
  // The time is spent once: another draw without a new delta advances by 0 ms and repeats the
  // frame.
  g_FxMovieDelta = 0;
  return r;
}

int Fx_DrawMovieFrame(IDDSurface* dest, DWORD ms) {
  AviMovie& m = g_FxMovie;
  if (!m.stream) return 0;
  // The first draw after opening ignores ms and starts at frame 0, so a long delay before it skips
  // nothing.
  if (g_FxMoviePosition >= 0.0f) {
    // Frames per second are rate / scale.
    const double scale = m.info.dwScale ? (double)m.info.dwScale : 1.0;
    // At rate 30 and scale 1, 50 ms add 1.5 frames: position 2.0 becomes 3.5 and frame 3 is drawn.
    // Dropping the fraction would slow the movie down at short frame times.
    g_FxMoviePosition += (float)((double)ms * m.info.dwRate / scale / 1000.0);
  } else {
    g_FxMoviePosition = 0.0f;
  }
  const int32_t length = (int32_t)m.info.dwLength;
  const int32_t reached = (int32_t)g_FxMoviePosition;
  // The last frame is held for its full time: of 100 frames, position 99.5 draws frame 99, and
  // position 100 draws it once more before the close below.
  AVI_DrawFrame(&m, reached < length - 1 ? reached : length - 1);
  if (dest && m.surface) {
    // Pending 3D drawing has to go out before the blit, or it could land on top of the movie
    // picture.
    if (D3DState* d = D3D_State(); d && d->device) d3d::FlushDevice(d->device);
    dest->Blt(nullptr, m.surface, nullptr, DDBLT_WAIT, nullptr);
  }
  if (reached >= length) AVI_Close(&m);
  return 1;
}

void Fx_CloseMovie() {
  if (g_FxMovie.stream) AVI_Close(&g_FxMovie);
  std::memset(&g_FxMovie, 0, sizeof g_FxMovie);
  g_FxMoviePosition = -1.0f;
  g_FxMovieDelta = 0;
  Fx_SetMoviePlaying(0);
}

// ---- surface services ----

HRESULT Fx_CreateRenderTexture(IDDSurface** out, uint32_t width, uint32_t height) {
  if (!out) return E_FAIL;
  DDSURFACEDESC2 display;
  std::memset(&display, 0, sizeof display);
  display.dwSize = sizeof display;
  DDState* s = DD_GetState();
  if (s && s->primary) s->primary->GetSurfaceDesc(&display);
  const DWORD bits = display.ddpfPixelFormat.dwRGBBitCount;

  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = width;
  d.dwHeight = height;
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (D3D_IsSoftwareDevice() ? 0u : (DWORD)DDSCAPS_VIDEOMEMORY);
  d.ddsCaps.dwCaps2 = DDSCAPS2_HINTDYNAMIC;
  int32_t count = 0;
  const DDPIXELFORMAT* formats = D3D_GetTextureFormats(&count);
  // Takes the first plain RGB format as deep as the display. The flags must equal DDPF_RGB
  // exactly, which rules out formats with alpha bits. With no match the description goes out
  // without a pixel format.
  for (int32_t i = 0; formats && i < count; ++i)
    if (formats[i].dwFlags == DDPF_RGB && formats[i].dwRGBBitCount == bits) {
      d.ddpfPixelFormat = formats[i];
      d.dwFlags |= DDSD_PIXELFORMAT;
      break;
    }
  *out = new (std::nothrow) IDDSurface();
  if (!*out) return E_FAIL;
  // The object stays in *out even if CreateSurface fails, so the caller owns it whenever *out is
  // not null.
  return (*out)->CreateSurface(&d);
}

// Moves the negative part of the target position into the source rectangle, then cuts the far
// edges. With x = -10 and a source of 0 to 64, left becomes 10 and x 0; with x = 600 on a width of
// 640, right becomes 40. False means that nothing is left to copy.
bool Fx_ClipCopyRect(const SIZE* destSize, int* x, int* y, RECT* rect) {
  if (*x < 0) {
    rect->left -= *x;
    *x = 0;
  }
  if (*y < 0) {
    rect->top -= *y;
    *y = 0;
  }
  if (*x + (rect->right - rect->left) > destSize->cx) rect->right = rect->left + (destSize->cx - *x);
  if (*y + (rect->bottom - rect->top) > destSize->cy) rect->bottom = rect->top + (destSize->cy - *y);
  return rect->right > rect->left && rect->bottom > rect->top;
}

int Fx_CopySurfaceGdi(IDDSurface* dest, int x, int y, IDDSurface* source, const RECT* sourceRect) {
  if (!dest) return 0;
  // A null source clears the whole destination to 0, ignoring the position and rectangle.
  if (!source) return SUCCEEDED(dest->Fill(nullptr, 0)) ? 1 : 0;
  RECT whole = {0, 0, (LONG)source->width, (LONG)source->height}, r = whole;
  if (sourceRect) {
    r = {std::max(sourceRect->left, (LONG)0), std::max(sourceRect->top, (LONG)0), std::min(sourceRect->right, whole.right),
         std::min(sourceRect->bottom, whole.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return 0;
  }
  const SIZE size = {(LONG)dest->width, (LONG)dest->height};
  if (!Fx_ClipCopyRect(&size, &x, &y, &r)) return 0;
  HDC to = nullptr, from = nullptr;
  if (FAILED(dest->GetDC(&to))) return 0;
  // Each device context obtained must be released on every way out, so the destination's goes back
  // here too.
  if (FAILED(source->GetDC(&from))) {
    dest->ReleaseDC(to);
    return 0;
  }
  const BOOL ok = BitBlt(to, x, y, r.right - r.left, r.bottom - r.top, from, r.left, r.top, SRCCOPY);
  source->ReleaseDC(from);
  dest->ReleaseDC(to);
  return ok ? 1 : 0;
}

void Fx_SetVertexColor(IDirect3DVertexBuffer7* vb, DWORD argb) {
  if (!vb) return;
  D3DVERTEXBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  if (FAILED(vb->GetVertexBufferDesc(&desc))) return;
  void* data = nullptr;
  DWORD size = 0;
  if (FAILED(vb->Lock(DDLOCK_WAIT, &data, &size)) || !data) return;
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(data);
  // The vertices must be laid out as D3DLVERTEX. The smaller count keeps writes inside the locked
  // memory: 2560 bytes hold 80 vertices of 32 bytes, even if 100 are described. A reported size of
  // 0 leaves the described count to decide.
  const DWORD n = size ? std::min<DWORD>(desc.dwNumVertices, size / (DWORD)sizeof(D3DLVERTEX)) : desc.dwNumVertices;
  for (DWORD i = 0; i < n; ++i) v[i].color = argb;
  vb->Unlock();
}

// ---- ground shadow ----

static void FreeShadow(ShadowQuadRecord* r) {
  if (!r) return;
  SafeReleaseSurface(&r->texture);
  if (r->vertices) r->vertices->Release();
  delete r;
}

static int ShadowQuadProc(TaskSlot* task, UINT message, DWORD) {
  ShadowQuadRecord* r = reinterpret_cast<ShadowQuadRecord*>(task->user);
  if (message == TASK_DESTROY) {
    FreeShadow(r);
    task->user = 0;
    return 0;
  }
  D3DState* d = D3D_State();
  if (message != TASK_DRAW || !r || !d || !d->device) return 1;
  IDirect3DDevice7* dev = d->device;
  // Both depth states are read before the blend mode is set and put back after drawing, as is the
  // world matrix.
  DWORD zTest = 0, zWrite = 0;
  D3D_GetRenderState(D3DRENDERSTATE_ZENABLE, &zTest);
  D3D_GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zWrite);
  D3D_SetTexture(0, r->texture);
  Fx_SetBlendMode(3, 0);  // ZERO, INVSRCCOLOR: the picture darkens what lies under it
  D3DMATRIX saved, world;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  Mat_Identity(&world);
  world._41 = r->position.x, world._42 = r->position.y, world._43 = r->position.z;
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  dev->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, r->vertices, 0, 4, 0);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, zTest);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zWrite);
  D3D_SetTexture(0, nullptr);
  return 1;
}

TaskSlot* Fx_ShadowQuad(float x, float y, float z, float size) {
  D3DState* d = D3D_State();
  if (!d || !d->direct3D) return nullptr;
  ShadowQuadRecord* r = new (std::nothrow) ShadowQuadRecord();
  if (!r) return nullptr;
  r->position = Vec3(x, y, z);
  // Both pointers are cleared before anything can fail, because FreeShadow also receives
  // half-built records.
  r->texture = nullptr;
  r->vertices = nullptr;
  if (FAILED(D3D_LoadTexture(ResolvePath(PATH_TEXTURE, "shadow.bmp"), &r->texture))) SafeReleaseSurface(&r->texture);
  D3DVERTEXBUFFERDESC desc = {sizeof(D3DVERTEXBUFFERDESC), D3D_IsTnLHalDevice() ? 0u : (DWORD)D3DVBCAPS_SYSTEMMEMORY,
                              D3DFVF_LVERTEX, 4};
  void* data = nullptr;
  if (FAILED(d->direct3D->CreateVertexBuffer(&desc, &r->vertices, 0)) || !r->vertices ||
      FAILED(r->vertices->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &data, nullptr)) || !data) {
    FreeShadow(r);
    return nullptr;
  }
  const float h = size / 2;
  // Each row is x, z, u, v in triangle strip order. A size of 2 gives h = 1 and a flat square from
  // -1 to 1 around the origin; the world matrix moves it into place at draw time.
  const float corner[4][4] = {{-h, h, 0, 0}, {h, h, 1, 0}, {-h, -h, 0, 1}, {h, -h, 1, 1}};
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(data);
  for (int i = 0; i < 4; ++i) {
    v[i] = D3DLVERTEX{};
    v[i].x = corner[i][0], v[i].y = 0.0f, v[i].z = corner[i][1];
    v[i].color = 0xFFFFFFFF;
    v[i].tu = corner[i][2], v[i].tv = corner[i][3];
  }
  r->vertices->Unlock();
  TaskSlot* task = Task_Alloc();
  if (!task) {
    FreeShadow(r);
    return nullptr;
  }
  // From here the task owns the record; until this point every failure has to free it.
  task->user = reinterpret_cast<DWORD_PTR>(r);
  task->proc = ShadowQuadProc;
  return task;
}
