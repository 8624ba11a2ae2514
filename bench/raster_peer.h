// The peer the rasteriser's figures are set against: Mesa's llvmpipe through OSMesa and
// fixed-function OpenGL, drawing the battle-shaped scene (same vertices, matrices, lights, textures
// and blend states) and the additive fill into a 640 × 480 RGB565 buffer. Built only when the
// OSMesa development package is installed; llvmpipe's threads follow LP_NUM_THREADS.
#pragma once

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

#include "bench/raster_scene.h"

namespace rasterpeer {

// Draws the battle-shaped scene and a fill pass through OpenGL into a block of 16-bit pixels in
// memory. Open must succeed before either frame method is called: it binds a context to that
// block, builds the scene once through DirectDraw, and has Load copy geometry and textures before
// the source is released. BattleFrame and FillFrame share the one context, so each sets lighting,
// culling, blending and matrices anew before handing its arrays to Draw. Both end in glFinish, so
// a timed call includes the drawing itself.
class Peer {
 public:
  ~Peer() {
    if (ctx_) {
      glDeleteTextures(3, tex_);
      OSMesaDestroyContext(ctx_);
    }
  }

  bool Open() {
    ctx_ = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    if (!ctx_) return false;
    // Sized before the context is bound, because OSMesa keeps the pointer and draws straight into
    // this memory. Resizing the vector later would leave the context writing to freed storage.
    pixels_.assign(640 * 480, 0);
    if (!OSMesaMakeCurrent(ctx_, pixels_.data(), GL_UNSIGNED_SHORT_5_6_5, 640, 480)) return false;
    static bool told = false;
    if (!told) {
      fprintf(stderr, "peer: %s\n", (const char*)glGetString(GL_RENDERER));
      told = true;
    }
    // The scene's own data, converted to what OpenGL takes.
    host::HeadlessHost host;
    host::SetCurrent(&host);
    IDirectDraw7* dd = nullptr;
    DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr);
    dd->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{1}), DDSCL_NORMAL);
    IDirectDrawSurface7* target = rasterscene::MakeSurface(dd, 640, 480, PixelKind::RGB565, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7* z = rasterscene::MakeSurface(dd, 640, 480, PixelKind::Z16, DDSCAPS_ZBUFFER);
    target->AddAttachedSurface(z);
    rasterscene::BattleScene scene;
    bool ok = scene.Create(dd, target);
    if (ok) Load(scene);
    scene.Release();
    z->Release();
    target->Release();
    dd->Release();
    // The host is a local, so it must stop being current before this function returns.
    host::SetCurrent(nullptr);
    return ok;
  }

  void BattleFrame() {
    glViewport(0, 0, 640, 480);
    glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x50 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    D3DMATRIX view = rasterscene::LookAt(0, 10, -12, 0, 0, 12), proj = rasterscene::Projection();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&proj._11);  // row vectors times a row-major matrix: the same numbers
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view._11);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // what the device keeps with its default culling of counter-clockwise faces
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    // The vertex colour serves as ambient and diffuse material, so the scene's per-vertex colours
    // take part in the lighting.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat sunPos[4] = {-0.4f, 0.8f, -0.45f, 0}, sunColor[4] = {0.9f, 0.85f, 0.7f, 1};
    const GLfloat lampPos[4] = {6, 3, 8, 1}, lampColor[4] = {1.0f, 0.4f, 0.2f, 1}, black[4] = {0, 0, 0, 1};
    glEnable(GL_LIGHT0);
    // OpenGL transforms a light's position by the modelview matrix at the time of this call, so
    // the view must already be loaded. The fourth component makes the sun a direction (0) and the
    // lamp a point (1).
    glLightfv(GL_LIGHT0, GL_POSITION, sunPos);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sunColor);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glEnable(GL_LIGHT1);
    glLightfv(GL_LIGHT1, GL_POSITION, lampPos);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lampColor);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);
    // The lamp's factor is 1 / (0.3 + 0.15 d): about 1.11 at distance 4 and 0.56 at distance 10.
    glLightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 0.3f);
    glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.15f);
    Ambient(0x50);
    Modulated(tex_[0]);
    glEnableClientState(GL_NORMAL_ARRAY);
    Draw(terrain_, GL_TRIANGLES, &terrainIdx_);
    // With the array left on, the models would take normals from their vertices instead of the
    // constant one set next.
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3f(0, 0, 0);  // the models have none: ambient light only
    Ambient(0xC0);
    glBindTexture(GL_TEXTURE_2D, tex_[1]);
    // One index list serves all three models, so their vertices must be laid out in the same
    // order.
    for (const auto& m : models_) Draw(m, GL_TRIANGLES, &modelIdx_);
    // Billboards in screen space: additive, bilinear, depth-tested but not written.
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    ScreenSpace();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, tex_[2]);
    Draw(quads_, GL_QUADS, nullptr);
    glFinish();
  }

  // Four full-screen additive bilinear quads, as the device's fill figure draws.
  void FillFrame() {
    glViewport(0, 0, 640, 480);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    ScreenSpace();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    Modulated(tex_[2]);
    glDisableClientState(GL_NORMAL_ARRAY);
    for (int k = 0; k < 4; ++k) Draw(fill_, GL_QUADS, nullptr);
    glFinish();
  }

  // Rows run from the bottom up, as OSMesa stores them by default: element 0 is the lower-left
  // pixel.
  const std::vector<uint16_t>& Pixels() const { return pixels_; }

 private:
  // Interleaved for Draw, whose four array pointers step by sizeof(V).
  struct V {
    float x, y, z, nx, ny, nz, u, v;
    uint8_t rgba[4];
  };

  // Writes the bytes in the memory order OpenGL reads: 0x40112233 becomes 11, 22, 33, 40.
  static void Rgba(DWORD argb, uint8_t* out) {
    out[0] = (uint8_t)(argb >> 16), out[1] = (uint8_t)(argb >> 8), out[2] = (uint8_t)argb, out[3] = (uint8_t)(argb >> 24);
  }
  static void Ambient(int level) {
    const GLfloat a[4] = {level / 255.0f, level / 255.0f, level / 255.0f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
  }
  // A texture modulating the vertex colours, drawn from position, colour and coordinate arrays.
  static void Modulated(GLuint texture) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  static void ScreenSpace() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With near 0 and far -1, z maps to 2z - 1 in clip space and back to z in the window, so 0.5
    // stays 0.5. Bottom 480 and top 0 put y = 0 at the top, as in Direct3D.
    glOrtho(0, 640, 480, 0, 0, -1);  // window depth = the vertex's z
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // The list must not be empty, since the pointers are taken from its first element. A null idx
  // draws the vertices in their stored order.
  void Draw(const std::vector<V>& v, GLenum mode, const std::vector<GLushort>* idx) {
    glVertexPointer(3, GL_FLOAT, sizeof(V), &v[0].x);
    glNormalPointer(GL_FLOAT, sizeof(V), &v[0].nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(V), &v[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(V), v[0].rgba);
    if (idx) glDrawElements(mode, (GLsizei)idx->size(), GL_UNSIGNED_SHORT, idx->data());
    else glDrawArrays(mode, 0, (GLsizei)v.size());
  }
  // The callback returns ARGB. Row 0 is uploaded first and lands at t = 0, where Direct3D also has
  // its first row, so the scene's coordinates need no flip.
  template <class F>
  GLuint Texture(int w, int h, F texel) {
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Rgba(texel(x, y), &rgba[((size_t)y * w + x) * 4]);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Only one level is uploaded, and OpenGL's default minifying filter expects mipmaps. Without
    // this line the texture would be incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return t;
  }
  // Appends to the vertex lists without clearing them, so it is meant to run once per Peer.
  void Load(const rasterscene::BattleScene& s) {
    for (const rasterscene::MapVertex& m : s.TerrainVertices()) {
      V v{m.x, m.y, m.z, m.nx, m.ny, m.nz, m.u, m.v, {}};
      Rgba(m.color, v.rgba);
      terrain_.push_back(v);
    }
    terrainIdx_.assign(s.TerrainIndices().begin(), s.TerrainIndices().end());
    modelIdx_.assign(s.ModelIndices().begin(), s.ModelIndices().end());
    for (int i = 0; i < 3; ++i) {
      models_.emplace_back();
      for (const D3DLVERTEX& m : s.ModelVertices(i)) {
        V v{m.x, m.y, m.z, 0, 0, 0, m.tu, m.tv, {}};
        Rgba(m.color, v.rgba);
        models_.back().push_back(v);
      }
    }
    const std::vector<D3DTLVERTEX>& q = s.Billboards();
    // Takes whole groups of four only: ten vertices would give two quads and leave the last two
    // out. A strip zigzags between its corners while a quad goes round them, hence the swapped
    // last pair.
    for (size_t i = 0; i + 3 < q.size(); i += 4)
      for (int k : {0, 1, 3, 2}) {  // strip order to quad order
        const D3DTLVERTEX& t = q[i + k];
        V v{t.sx, t.sy, t.sz, 0, 0, 0, t.tu, t.tv, {}};
        Rgba(t.color, v.rgba);
        quads_.push_back(v);
      }
    // Coordinates up to 7.5 and 5.5 on a 64-texel texture spread 480 × 352 texels over 640 × 480
    // pixels, so the image is slightly magnified and repeats.
    const float corner[4][4] = {{0, 0, 0, 0}, {640, 0, 7.5f, 0}, {640, 480, 7.5f, 5.5f}, {0, 480, 0, 5.5f}};
    for (const auto& c : corner) {
      V v{c[0], c[1], 0.5f, 0, 0, 0, c[2], c[3], {}};
      // Alpha 0x40 is about a quarter, so each quad adds roughly a quarter of the texel's colour,
      // scaled again by the texel's own alpha.
      Rgba(0x40FFFFFFu, v.rgba);
      fill_.push_back(v);
    }
    tex_[0] = Texture(256, 256, rasterscene::BattleScene::GroundTexel);
    tex_[1] = Texture(128, 128, rasterscene::BattleScene::SkinTexel);
    tex_[2] = Texture(64, 64, rasterscene::BattleScene::GlowTexel);
    for (int i = 0; i < 2; ++i) BattleFrame();  // the first frames compile llvmpipe's shaders
    // Comes after the arrays and textures are filled, as it draws from them.
    FillFrame();
  }

  OSMesaContext ctx_ = nullptr;
  std::vector<uint16_t> pixels_;
  std::vector<V> terrain_, quads_, fill_;
  std::vector<std::vector<V>> models_;
  std::vector<GLushort> terrainIdx_, modelIdx_;
  // Ground, skin and glow, in that order; the fill reuses the glow.
  GLuint tex_[3] = {0, 0, 0};
};

}  // namespace rasterpeer
