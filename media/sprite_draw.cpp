// Drawing sprites: one instance in two dimensions through the blits and blenders, the Direct3D
// quad batches with their four passes, and the depth-sorted pass over the whole pool.
#include <cstdlib>
#include <cstring>

#include "media/sprite.h"
#include "media/sprite_link.h"

// Draws the sprite pool: DrawAllSprites collects the visible sprites not yet drawn, sorts them by
// depth with the largest z first, and either blits them to the back buffer or turns them into
// quads. For quads, BuildQuads appends vertices to one shared array and indices to a batch chosen
// by texture and blend kind. Four passes then render the batches by kind, and FreeBatches drops
// batches and vertices, so both last for one call. The grown vertex capacity is kept for the next
// call.
SpriteBatch* g_SpriteBatches;
D3DTLVERTEX* g_SpriteVertices;
WORD g_SpriteVertexCount;
WORD g_SpriteVertexCapacity = 1024;

namespace {

constexpr DWORD kBatchStep = 1536;
constexpr DWORD kVertexStep = 1024;
bool g_vertexLimitLogged;  // the limit is logged when first hit, not every frame after

// The kind a frame is drawn with, from the image's kind and the instance's override.
DWORD Kind2D(DWORD image, DWORD override_) {
  // Override 0 takes the image's kind but without smoothing, so an ANTI image draws as KEY.
  // Override 4 lets the image's kind through unchanged, which keeps ANTI. Other overrides replace
  // the kind outright.
  switch (override_) {
    case 0: return image == SPRITE_BLEND_ANTI ? (DWORD)SPRITE_BLEND_KEY : image;
    case 4: return image;
    default: return override_;
  }
}

DWORD Kind3D(DWORD image, DWORD override_) {
  // Differs from Kind2D in two cases: override 1 leaves additive and subtractive images as they
  // are, and override 4 is returned as it stands, which puts the frame in the first, unblended
  // pass.
  switch (override_) {
    case 0: return image == SPRITE_BLEND_ANTI ? (DWORD)SPRITE_BLEND_KEY : image;
    case 1: return (image == SPRITE_BLEND_ADD || image == SPRITE_BLEND_SUB) ? image : 1;
    default: return override_;
  }
}

void Grow(RECT* r, LONG l, LONG t, LONG rr, LONG b) {
  if (l < r->left) r->left = l;
  if (t < r->top) r->top = t;
  if (rr > r->right) r->right = rr;
  if (b > r->bottom) r->bottom = b;
}

SpriteBatch* FindBatch(IDDSurface* texture, DWORD kind) {
  for (SpriteBatch* b = g_SpriteBatches; b; b = b->next)
    if (b->texture == texture && b->kind == kind) return b;
  // calloc leaves count at 0, and the batch is linked in only once its index block exists, so a
  // failed allocation leaves the list unchanged.
  SpriteBatch* b = (SpriteBatch*)calloc(1, sizeof(SpriteBatch));
  if (!b) return nullptr;
  b->indices = (WORD*)malloc(kBatchStep * sizeof(WORD));
  if (!b->indices) {
    free(b);
    return nullptr;
  }
  b->texture = texture;
  b->kind = kind;
  b->capacity = kBatchStep;
  b->next = g_SpriteBatches;
  g_SpriteBatches = b;
  return b;
}

// Room for four more vertices, within the 16-bit count.
bool ReserveVertices() {
  if ((DWORD)g_SpriteVertexCount + 4 > kSpriteVertexLimit) {
    if (!g_vertexLimitLogged)
      SpriteLog("%s:BuildQuads: %s", "ISprite:", "Too many sprite vertices; quads left out this frame");
    g_vertexLimitLogged = true;
    return false;
  }
  if ((DWORD)g_SpriteVertexCount + 4 <= g_SpriteVertexCapacity) return true;
  // Grows by one step: at 1024 used of 1024, the next quad needs 1028 and the array becomes 2048.
  // The cap at 65532 keeps the cast to WORD below from wrapping.
  DWORD cap = (DWORD)g_SpriteVertexCapacity + kVertexStep;
  if (cap > kSpriteVertexLimit) cap = kSpriteVertexLimit;
  D3DTLVERTEX* grown = (D3DTLVERTEX*)realloc(g_SpriteVertices, cap * sizeof(D3DTLVERTEX));
  // A failed realloc leaves the old array and capacity in force, so quads already gathered can
  // still be drawn.
  if (!grown) return false;
  g_SpriteVertices = grown;
  g_SpriteVertexCapacity = (WORD)cap;
  return true;
}

void FreeBatches() {
  while (SpriteBatch* b = g_SpriteBatches) {
    g_SpriteBatches = b->next;
    free(b->indices);
    free(b);
  }
  free(g_SpriteVertices);
  g_SpriteVertices = nullptr;
  g_SpriteVertexCount = 0;
}

void DrawPass(bool (*wanted)(DWORD kind)) {
  for (SpriteBatch* b = g_SpriteBatches; b; b = b->next) {
    if (!wanted(b->kind) || b->count == 0) continue;
    // The whole vertex array goes with each batch because the indices count from its start, not
    // from the batch's first vertex.
    SpriteRenderBatch(b->texture, g_SpriteVertices, g_SpriteVertexCount, b->indices, b->count);
  }
}

}  // namespace

void ResetSpriteDrawLog() { g_vertexLimitLogged = false; }

void ISprite::Draw(IDDSurface* target) {
  if (!file || !target) return;
  // Starts inside out so that the first Grow replaces left and top; with no matching frame it
  // stays that way.
  drawn = RECT{9999, 9999, 0, 0};
  DWORD mirror = 0;
  if (flags & SPRITE_MIRROR_X) mirror |= SPRITE_BLIT_MIRROR_X;
  if (flags & SPRITE_MIRROR_Y) mirror |= SPRITE_BLIT_MIRROR_Y;
  for (INT i = 0; i < file->frameCount; ++i) {
    const SpriteFrame& f = file->frames[i];
    // Several frames may share a pattern and together make up one picture. Pattern -1 matches
    // none, since a frame's WORD widens to 0 or more.
    if ((INT)f.pattern != pattern) continue;
    SpriteImage* image = file->images[f.image];
    // A picture that failed to load draws nothing; its loader logged the failure once.
    if (!image || !SpriteSurfaceUsable(image->surface)) continue;
    LONG w = f.src.right - f.src.left, h = f.src.bottom - f.src.top;
    LONG ox = f.ox, oy = f.oy;
    // Mirrors the offset about the sprite's position: with ox -10 and w 30 the frame spans -10 to
    // 20, and the new ox of -20 makes it span -20 to 10.
    if (flags & SPRITE_MIRROR_X) ox = -(w + ox);
    if (flags & SPRITE_MIRROR_Y) oy = -(h + oy);
    LONG x = (LONG)screenPos.x + ox, y = (LONG)screenPos.y + oy;
    RECT src = f.src;
    DWORD kind = Kind2D(image->kind, blend);
    // The image's kind comes unchecked from the file, so a value above 4 blits nothing, though the
    // drawn rectangle still grows.
    if (kind <= SPRITE_BLEND_ANTI) SpriteBlit2D(target, x, y, image->surface, &src, kind, mirror, (DWORD)alpha);
    Grow(&drawn, x, y, x + w, y + h);
  }
  drawnFlag = 1;
}

void ISprite::BuildQuads() {
  if (!file) return;
  if (!g_SpriteVertices) {
    g_SpriteVertices = (D3DTLVERTEX*)malloc((size_t)g_SpriteVertexCapacity * sizeof(D3DTLVERTEX));
    g_SpriteVertexCount = 0;
    if (!g_SpriteVertices) return;
  }
  drawn = RECT{9999, 9999, 0, 0};
  for (INT i = 0; i < file->frameCount; ++i) {
    const SpriteFrame& f = file->frames[i];
    if ((INT)f.pattern != pattern) continue;
    SpriteImage* image = file->images[f.image];
    // A picture that failed to load draws nothing; its loader logged the failure once.
    if (!image || !SpriteSurfaceUsable(image->surface)) continue;
    float tw = 1, th = 1;
    SpriteSurfaceSize(image->surface, &tw, &th);
    // Texture coordinates are fractions of the surface size: pixels 32 to 64 of a 128 wide texture
    // give 0.25 to 0.5.
    float uL = f.src.left / tw, vT = f.src.top / th, uR = f.src.right / tw, vB = f.src.bottom / th;
    LONG w = f.src.right - f.src.left, h = f.src.bottom - f.src.top;
    LONG ox = f.ox, oy = f.oy;
    if (flags & SPRITE_MIRROR_X) {
      ox = -(w + ox);
      float t = uL; uL = uR; uR = t;
    }
    if (flags & SPRITE_MIRROR_Y) {
      oy = -(h + oy);
      float t = vT; vT = vB; vB = t;
    }
    // Must come before a pointer into the vertex array is taken below, because growing may move
    // the array.
    if (!ReserveVertices()) break;
    DWORD kind = Kind3D(image->kind, blend);
    SpriteBatch* b = FindBatch(image->surface, kind);
    if (!b) break;
    if (b->count + 6 > b->capacity) {
      WORD* grown = (WORD*)realloc(b->indices, (b->capacity + kBatchStep) * sizeof(WORD));
      if (!grown) break;
      b->indices = grown;
      b->capacity += kBatchStep;
    }
    // The subtractive blend reads the source colour rather than its alpha, so this override puts
    // alpha in the colour too: 128 gives 0x80808080, against 0x80FFFFFF otherwise.
    DWORD c = blend == SPRITE_BLEND_SUB ? (DWORD)alpha : 255u;
    D3DCOLOR color = ((DWORD)alpha << 24) | (c << 16) | (c << 8) | c;
    float x = screenPos.x, y = screenPos.y, z = screenPos.z;
    float l = x + ox, t = y + oy, r = l + w, bt = t + h;
    WORD n = g_SpriteVertexCount;
    D3DTLVERTEX* v = g_SpriteVertices + n;
    v[0] = D3DTLVERTEX{l, bt, z, 1.0f, color, 0, uL, vB};
    v[1] = D3DTLVERTEX{l, t, z, 1.0f, color, 0, uL, vT};
    v[2] = D3DTLVERTEX{r, bt, z, 1.0f, color, 0, uR, vB};
    v[3] = D3DTLVERTEX{r, t, z, 1.0f, color, 0, uR, vT};
    WORD* ix = b->indices + b->count;
    // Two triangles with the same winding share the edge from top left to bottom right: n = 8
    // gives 8, 9, 10 and 10, 9, 11.
    ix[0] = n;
    ix[1] = WORD(n + 1);
    ix[2] = WORD(n + 2);
    ix[3] = WORD(n + 2);
    ix[4] = WORD(n + 1);
    ix[5] = WORD(n + 3);
    b->count += 6;
    g_SpriteVertexCount = WORD(n + 4);
    LONG px = (LONG)x + ox, py = (LONG)y + oy;
    Grow(&drawn, px, py, px + w, py + h);
  }
  drawnFlag = 1;
}

void DrawAllSprites() {
  ISprite* list[kSpritePoolSize];
  int n = 0;
  bool inScene = SpriteInScene();
  for (ISprite& s : g_SpritePool) {
    if (!s.file || !(s.flags & SPRITE_VISIBLE) || s.drawnFlag) continue;
    // Screen sprites met inside a scene keep their drawn flag clear, so a later call outside the
    // scene can still draw them.
    if (inScene && !s.file->isSPX) continue;
    // Projected before the sort, which compares the screen z.
    if (s.file->isSPX) SpriteWorldToScreen(&s.screenPos, &s.worldPos);
    list[n++] = &s;
  }
  for (int i = 0; i + 1 < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (list[j]->screenPos.z > list[i]->screenPos.z) {
        ISprite* t = list[i];
        list[i] = list[j];
        list[j] = t;
      }

  if (!g_SpriteTextureMode || !inScene) {
    IDDSurface* target = SpriteBackBuffer();
    if (!target) return;
    for (int i = 0; i < n; ++i) list[i]->Draw(target);
    return;
  }

  for (int i = 0; i < n; ++i) list[i]->BuildQuads();
  SpriteRenderBegin();
  // Unblended kinds go first, while depth writes are on, so the blended quads are tested against
  // them. The blend calls after it build on one another and must keep this order.
  DrawPass([](DWORD k) { return k != 1 && k != 2 && k != 3; });
  SpriteRenderBlend(SPRITE_BLEND_ALPHA);
  DrawPass([](DWORD k) { return k == 1; });
  SpriteRenderBlend(SPRITE_BLEND_ADD);
  DrawPass([](DWORD k) { return k == 2; });
  SpriteRenderBlend(SPRITE_BLEND_SUB);
  DrawPass([](DWORD k) { return k == 3; });
  SpriteRenderEnd();
  FreeBatches();
}
