// Drawing a terrain map: the lighting of its header, the frame's state saving, the reflection
// into the water's target, and the scene of terrain, placed models and water.
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "world/map.h"
#include "world/world_util.h"

namespace {

// Draws a terrain map for one frame with Direct3D 7. Render saves the world transform, viewport
// and material, lets RenderReflection draw the scene into the water's own target, then calls
// DrawScene for the real view. DrawScene draws terrain, then placed models, then the blended
// water, whose first texture coordinates are each vertex's place on the screen. The reflection has
// to come first, because the water samples the texture that pass fills. Both passes share the
// camera in D3D_State and the world transform, so RenderReflection and the model loop put back
// what they moved.
constexpr float kPi = 3.14159265358979f;

void Stage(DWORD stage, DWORD index, DWORD colourOp, DWORD colour1, DWORD colour2, DWORD alphaOp, DWORD alpha1,
           DWORD alpha2) {
  D3D_SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, index);
  D3D_SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
  D3D_SetTextureStageState(stage, D3DTSS_COLORARG1, colour1);
  D3D_SetTextureStageState(stage, D3DTSS_COLORARG2, colour2);
  D3D_SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
  D3D_SetTextureStageState(stage, D3DTSS_ALPHAARG1, alpha1);
  D3D_SetTextureStageState(stage, D3DTSS_ALPHAARG2, alpha2);
}

// The stages the terrain and the models are drawn with.
void SceneStages() {
  // At stage 0 the current colour is the vertex's diffuse colour, so this multiplies the texture
  // by it.
  Stage(0, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  // Disabling stage 1 ends the blending there, so a texture still bound to it has no effect.
  Stage(1, 1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_CURRENT);
}

void SetBlendRow(const IModelBase* model) {
  // A blend mode outside the table, such as -1, falls back to row 0 instead of indexing out of
  // bounds.
  const int32_t row = model->blendMode >= 0 && model->blendMode < MODEL_BLEND_MODES ? model->blendMode : 0;
  for (int i = 0; i < 6; ++i) D3D_SetRenderState(g_ModelBlendStates[i], g_ModelBlendTable[row][i]);
}

}  // namespace

// Corners 2 and 3 lie one unit further along x, corners 1 and 3 one unit further along z, while
// rows run towards negative z. With both origins 0 and a width of 10, column 3, row 2, corner 3
// gives x = 4, z = -1 and height index 23 * 4 + 3 = 95. Column, row and corner are not checked
// here.
void MapGrid_SampleVertex(const IMap* map, Vec3* out, int32_t column, int32_t row, int32_t corner) {
  out->x = (float)column - map->originX + (float)(corner / 2);
  out->y = map->heightCopy[((size_t)row * map->width + column) * 4 + corner];
  out->z = -((float)row - map->originZ) + (float)(corner % 2);
}

int32_t IMap::SetLighting() {
  D3D_SetAmbient(0xFF000000u | WorldChannel(ambient[0]) << 16 | WorldChannel(ambient[1]) << 8 | WorldChannel(ambient[2]));
  // The light's values are sent only while it is on, but the enable call is made either way, so a
  // light left enabled by earlier drawing is switched off.
  if (lightOn) D3D_SetLight(0, &light);
  if (IDirect3DDevice7* d = D3D_State()->device) d->LightEnable(0, lightOn ? TRUE : FALSE);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  return 1;
}

// Returns 0 with nothing changed when there is nothing to draw or no device. The scale is only
// tested against zero and does not resize anything.
int32_t IMap::Render(float scale, int32_t) {
  IDirect3DDevice7* dev = D3D_State()->device;
  if (!drawFlag || !materials || scale == 0.0f || !dev) return 0;
  D3DMATERIAL7 material = D3D_State()->material;
  D3DVIEWPORT7 viewport{};
  dev->GetViewport(&viewport);
  D3DMATRIX world;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  DWORD zwrite = 0, mag = 0, min = 0;
  D3D_GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite);
  dev->GetTextureStageState(0, D3DTSS_MAGFILTER, &mag);
  dev->GetTextureStageState(0, D3DTSS_MINFILTER, &min);
  if (zwrite != 1) D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  // Stage 1 gets the filters of stage 0, so that both water textures are sampled alike.
  for (DWORD stage = 0; stage < 2; ++stage) {
    D3D_SetTextureStageState(stage, D3DTSS_MAGFILTER, mag);
    D3D_SetTextureStageState(stage, D3DTSS_MINFILTER, min);
  }
  if (waterReflect) RenderReflection(&world, &viewport);
  DrawScene(&world, &viewport, 1);
  D3D_SetTexture(0, nullptr);
  D3D_SetMaterial(&material);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  if (zwrite != 1) D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zwrite);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, mag);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, min);
  return 1;
}

// Fills water->texture for the DrawScene call that follows in Render. If CreateWaterTexture
// failed, the target is null and the pass is skipped.
void IMap::RenderReflection(D3DMATRIX* world, D3DVIEWPORT7* viewport) {
  D3DState* s = D3D_State();
  IDirect3DDevice7* dev = s->device;
  if (!drawFlag || !water || !water->target || !water->target->surface || !dev) return;
  const Vec3 eye = s->eye, at = s->at, up = s->up;
  IDirectDrawSurface7* saved = nullptr;
  // GetRenderTarget adds a reference, so both the failure path and the normal one must release it.
  dev->GetRenderTarget(&saved);
  if (FAILED(dev->SetRenderTarget(water->target->surface, 0))) {
    if (saved) saved->Release();
    return;
  }
  D3DVIEWPORT7 square{0, 0, water->target->width, water->target->height, 0.0f, 1.0f};
  // The viewport has to be set after the target, because the frame's viewport describes a surface
  // of another size.
  dev->SetViewport(&square);
  if (water->mirror) {
    // Reflects both camera points in the water plane, y' = 2 * height - y. With the water at 3, an
    // eye at 10 moves to -4. The up vector is kept, and DrawScene makes up for that by flipping v.
    Vec3 me(eye.x, 2.0f * water->height - eye.y, eye.z), ma(at.x, 2.0f * water->height - at.y, at.z);
    D3D_SetCamera(&me, &ma, &up);
  }
  D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
  // Water is left out here, since it would sample the texture this pass is about to refill.
  DrawScene(world, viewport, 0);
  D3D_SetCamera(&eye, &at, &up);
  if (saved) {
    dev->SetRenderTarget(saved, 0);
    saved->Release();
  }
  dev->SetViewport(viewport);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, world);
  if (water->texture) water->texture->BltFast(0, 0, water->target, nullptr, 0);
}

void IMap::DrawScene(D3DMATRIX* world, D3DVIEWPORT7* viewport, int32_t withWater) {
  D3DState* s = D3D_State();
  IDirect3DDevice7* dev = s->device;
  if (!dev) return;
  // The stages are set on entry, and again after the water, which rewires them.
  SceneStages();
  DWORD colourKey = 0;
  D3D_GetRenderState(D3DRENDERSTATE_COLORKEYENABLE, &colourKey);
  for (int32_t i = 0; i < materialCount; ++i) {
    MapMaterial& m = materials[i];
    if (!m.vertexBuffer) continue;
    D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, (DWORD)(m.flags & 1));
    D3D_SetTexture(0, m.texture);
    D3D_SetMaterial(&m.material);
    dev->DrawPrimitiveVB(D3DPT_TRIANGLELIST, m.vertexBuffer, 0, (DWORD)m.vertexCount, 0);
  }

  // The blend rows overwrite these six render states and each model sets its own world transform,
  // so both are saved first and restored after the loop. Otherwise the water would be drawn with
  // the last model's placement.
  if (instances) {
    DWORD saved[6];
    for (int i = 0; i < 6; ++i) D3D_GetRenderState(g_ModelBlendStates[i], &saved[i]);
    D3DMATRIX base, remembered;
    WorldThen(&base, rotation, *world);
    D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &remembered);
    const IModelBase* previous = nullptr;
    bool anglesDone = false;
    float yawB = 0, pitchB = 0;
    for (int32_t i = 0; i < instanceCount; ++i) {
      MapModelInstance& in = instances[i];
      IModelBase* model = in.model;
      if (!model || !model->id) continue;
      D3DMATRIX W;
      WorldThen(&W, in.world, base);
      // Neighbouring instances of one model share a blend row, so it is set only when the model
      // changes. Starting from null makes the first drawn model set it.
      if (model != previous) SetBlendRow(model);
      previous = model;
      if (model->faceCameraYaw || model->faceCameraPitch) {
        // The camera angles are the same for the whole pass, so they are worked out once, at the
        // first model that faces the camera. For eye - at = (5, 0, 0) the turn is 0 and yawB is
        // -pi / 2. Turning the view vector by that angle leaves its height and level distance,
        // from which the pitch follows.
        if (!anglesDone) {
          const Vec3 d = s->eye - s->at;
          const float turn = std::atan2(d.z, d.x);
          yawB = -turn - kPi / 2;
          D3DMATRIX ry;
          Mat_RotationY(&ry, turn);
          Vec3 d2;
          D3D_TransformCoord(&d2, &d, &ry);
          pitchB = std::atan2(d2.y, d2.x);
          anglesDone = true;
        }
        D3DMATRIX rz, rx, ry, o;
        Mat_RotationZ(&rz, in.rotation[2]);
        // The camera's pitch is used only when both flags are set; otherwise the instance keeps
        // its own x angle.
        Mat_RotationX(&rx, model->faceCameraYaw && model->faceCameraPitch ? pitchB : in.rotation[0]);
        Mat_RotationY(&ry, model->faceCameraYaw ? yawB : in.rotation[1]);
        WorldThen(&o, rz, rx);
        WorldThen(&o, o, ry);
        WorldThen(&W, o, W);
      }
      D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &W);
      model->Draw(0);
    }
    D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &remembered);
    for (int i = 0; i < 6; ++i) D3D_SetRenderState(g_ModelBlendStates[i], saved[i]);
  }

  if (withWater && water && water->vertexCount > 0) {
    D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
    bool isBump = false;
    if (waterTexture && waterTexture->surface) {
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof d;
      // The texture's pixel format, not a setting, decides whether it can serve as a bump map.
      isBump = SUCCEEDED(waterTexture->GetSurfaceDesc(&d)) && (d.ddpfPixelFormat.dwFlags & DDPF_BUMPDUDV);
    }
    IDDSurface* reflection = water->texture;
    // Three ways to draw the water. With a bump texture, stage 0 shifts the lookup of the
    // reflection in stage 1. With a plain texture and two blend stages, the reflection is
    // multiplied by it. Otherwise the water texture is used alone, and stage 1 stays disabled from
    // SceneStages.
    if (waterReflect && waterBump && isBump && waterTexture) {
      D3D_SetTexture(0, waterTexture);
      D3D_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
      D3D_SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatToDword(0.02f));
      D3D_SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatToDword(-0.02f));
      D3D_SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatToDword(-0.02f));
      D3D_SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatToDword(0.02f));
      D3D_SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, FloatToDword(1.0f));
      D3D_SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, FloatToDword(0.0f));
      D3D_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
      D3D_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      D3D_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      D3D_SetTexture(1, reflection);
      Stage(1, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    } else if (!isBump && waterReflect && s->caps.wMaxTextureBlendStages >= 2) {
      D3D_SetTexture(0, reflection);
      D3D_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
      D3D_SetTexture(1, waterTexture);
      Stage(1, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    } else {
      D3D_SetTexture(0, waterTexture);
      D3D_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
      D3D_SetTexture(1, nullptr);
    }
    // The fraction of the scroll without its sign: -1.25 gives 0.25.
    const float f = std::fabs(waterScrollV) - std::floor(std::fabs(waterScrollV));
    for (int32_t i = 0; i < water->vertexCount; ++i) {
      const MapWaterSource& src = water->sources[i];
      Vec3 p, turned, screen;
      MapGrid_SampleVertex(this, &p, src.column, src.row, src.corner);
      p.y = water->height;
      D3D_TransformCoord(&turned, &p, &rotation);
      D3D_WorldToScreen(&screen, &turned, nullptr);
      LVertex2& v = water->vertices[i];
      // Screen position over viewport size gives the point of the reflection lying behind the
      // vertex: x = 200 in a viewport 800 wide gives 0.25. This needs the frame's viewport, not
      // the target's square one.
      v.tu1 = screen.x / (float)viewport->dwWidth;
      v.tv1 = screen.y / (float)viewport->dwHeight;
      if (water->mirror) v.tv1 = 1.0f - v.tv1;
      const float gx = (float)(src.column + src.corner / 2);
      // Matches the z of MapGrid_SampleVertex, so a corner shared by two rows gets one grid line:
      // row 2 corner 1 and row 1 corner 0 both give 2.
      const int32_t gy = src.row + 1 - (src.corner % 2);
      // The texture repeats every 8 cells. The sine sways odd and even grid lines in opposite
      // directions: at f = 0.5 they move by -0.01 and +0.01.
      v.tu2 = gx / 8.0f + waterScrollU + 0.01f * std::sin(kPi * ((float)(gy % 2) + f));
      v.tv2 = (float)gy / 8.0f + waterScrollV;
    }
    D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, LVERTEX2_FVF, water->vertices, (DWORD)water->vertexCount,
                              water->indices, (DWORD)water->indexCount, 0);
    SceneStages();
    D3D_SetTexture(0, nullptr);
    D3D_SetTexture(1, nullptr);
  }
  D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, colourKey);
}
