// Direct3D viewport, projection and camera with their stored matrices, world-to-screen, lights,
// material and ambient, the scene brackets and the clear with their lost-surface retry.
// Without a device the operations that need one report E_FAIL instead of touching it.
#include <cmath>

#include "core/log.h"
#include "media/d3d_state.h"
#include "platform/win/win.h"

namespace {

// Wraps the device operations of a frame around the shared state object. Projection, camera,
// material and ambient are stored there as well as sent to the device, so they can be set before a
// device exists and replayed on a new one, and D3D_WorldToScreen can work from the stored
// matrices. A viewport change leads to a new projection, because the aspect ratio comes from the
// viewport. D3D_BeginScene, D3D_Clear and D3D_EndScene each restore lost surfaces and try once
// more.
constexpr const char* kModule = "d3dlib";

// Returns 0, which is S_OK, so callers see a device error as success and the log is where it
// shows. A missing device is reported separately as E_FAIL.
HRESULT LogZero(const char* format, HRESULT hr) {
  WriteLog(format, kModule, GetHresultText(hr));
  return 0;
}

IDirect3DDevice7* Device() { return D3D_State()->device; }

}  // namespace

HRESULT D3D_SetViewport(D3DVIEWPORT7* viewport) {
  D3DState* s = D3D_State();
  if (!s->device) return E_FAIL;
  HRESULT hr = s->device->SetViewport(viewport);
  if (FAILED(hr)) return LogZero("%s:D3D_SetViewport: %s", hr);
  // Run after the viewport is set, since the projection reads it back from the device.
  D3D_SetProjection(s->nearPlane, s->farPlane, s->fov);
  return S_OK;
}

HRESULT D3D_SetViewportSize(uint32_t width, uint32_t height) {
  D3DVIEWPORT7 vp{0, 0, width, height, 0.0f, 1.0f};
  return D3D_SetViewport(&vp);
}

HRESULT D3D_SetViewportFromWindow(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return D3D_SetViewportSize((uint32_t)(r.right - r.left), (uint32_t)(r.bottom - r.top));
}

HRESULT D3D_ResetWindow(HWND window) {
  // If the clipper cannot be set, the viewport and projection stay as they were.
  HRESULT hr = DD_SetClipper(window);
  if (FAILED(hr)) return hr;
  return D3D_SetViewportFromWindow(window);
}

HRESULT D3D_SetProjection(float nearPlane, float farPlane, float fov) {
  D3DState* s = D3D_State();
  // Written as a negation so that NaN is refused too. A refusal leaves the stored values and
  // matrix unchanged.
  if (!(farPlane - nearPlane >= 0.01f)) return E_INVALIDARG;
  float ax = 1.0f, ay = 1.0f;
  if (s->device) {
    D3DVIEWPORT7 vp{};
    if (SUCCEEDED(s->device->GetViewport(&vp)) && vp.dwWidth && vp.dwHeight) {
      // The shorter side gets the full field of view and the longer one sees more: 640 x 480 gives
      // ax = 0.75 and ay = 1. An empty viewport keeps both at 1.
      if (vp.dwHeight < vp.dwWidth) ax = (float)vp.dwHeight / (float)vp.dwWidth;
      else ay = (float)vp.dwWidth / (float)vp.dwHeight;
    }
  }
  // The whole matrix is scaled by the sine of the half angle, so w is sn * z. Depth after division
  // by w is 0 at the near plane and 1 at the far plane.
  float c = std::cos(fov / 2), sn = std::sin(fov / 2), q = sn / (1.0f - nearPlane / farPlane);
  D3DMATRIX m{};
  m._11 = c * ax;
  m._22 = c * ay;
  m._33 = q;
  m._34 = sn;
  m._43 = -q * nearPlane;
  s->nearPlane = nearPlane;
  s->farPlane = farPlane;
  s->fov = fov;
  s->projection = m;
  if (s->device) s->device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &s->projection);
  return S_OK;
}

HRESULT D3D_SetCamera(const Vec3* eye, const Vec3* at, const Vec3* up) {
  D3DState* s = D3D_State();
  if (eye) s->eye = *eye;
  if (at) s->at = *at;
  if (up) s->up = *up;
  // Builds left-handed axes: looking along +z with up +y gives right +x. The target must differ
  // from the eye and up must not be parallel to the view, or the axes have no direction.
  Vec3 d = Vec3_Normalize(s->at - s->eye);
  Vec3 r = Vec3_Normalize(Vec3_Cross(s->up, d));
  Vec3 u = Vec3_Normalize(Vec3_Cross(d, r));
  D3DMATRIX v;
  Mat_Identity(&v);
  v._11 = r.x, v._12 = u.x, v._13 = d.x;
  v._21 = r.y, v._22 = u.y, v._23 = d.y;
  v._31 = r.z, v._32 = u.z, v._33 = d.z;
  // Moves the eye to the origin of view space.
  v._41 = -Vec3_Dot(r, s->eye);
  v._42 = -Vec3_Dot(u, s->eye);
  v._43 = -Vec3_Dot(d, s->eye);
  s->view = v;
  if (s->device) s->device->SetTransform(D3DTRANSFORMSTATE_VIEW, &s->view);
  return 0;
}

void D3D_WorldToScreen(Vec3* out, const Vec3* in, float* depth) {
  D3DState* s = D3D_State();
  // Stands in when there is no device, so the conversion still gives a result.
  D3DVIEWPORT7 vp{0, 0, 640, 480, 0, 1};
  if (s->device) s->device->GetViewport(&vp);
  const float hw = (float)(vp.dwWidth / 2), hh = (float)(vp.dwHeight / 2);
  Vec3 v, p;
  D3D_TransformCoord(&v, in, &s->view);
  // This is the w of the projected point, before any division.
  if (depth) *depth = s->projection._34 * v.z;
  D3D_TransformCoord(&p, &v, &s->projection);
  out->x = hw * p.x + hw;
  // Screen y grows downwards, hence the subtraction: at 640 x 480, p = (0.5, 0.5) lands on (480,
  // 120). The input was read before this, so out and in may be the same vector.
  out->y = hh - hh * p.y;
  out->z = p.z;
}

HRESULT D3D_GetLight(uint32_t index, D3DLIGHT7* light) {
  if (!Device()) return E_FAIL;
  HRESULT hr = Device()->GetLight(index, light);
  if (FAILED(hr)) return LogZero("%s:D3D_GetLight: %s", hr);
  return hr;
}

// A null light switches the index off; otherwise the properties are set first and the light is
// enabled only if that worked.
HRESULT D3D_SetLight(uint32_t index, D3DLIGHT7* light) {
  IDirect3DDevice7* d = Device();
  if (!d) return E_FAIL;
  HRESULT hr;
  if (!light) {
    hr = d->LightEnable(index, FALSE);
  } else {
    hr = d->SetLight(index, light);
    if (SUCCEEDED(hr)) hr = d->LightEnable(index, TRUE);
  }
  if (FAILED(hr)) return LogZero("%s:D3D_SetLight: %s", hr);
  return hr;
}

// Finds the lowest free index and leaves it in *index. With lights 0 and 1 on, the new one becomes
// 2; when all are on, *index equals the maximum and the result is E_FAIL.
HRESULT D3D_AddLight(int32_t* index, D3DLIGHT7* light) {
  IDirect3DDevice7* d = Device();
  *index = 0;
  if (!d) return E_FAIL;
  const int32_t max = (int32_t)D3D_State()->caps.dwMaxActiveLights;
  while (*index < max) {
    BOOL on = FALSE;
    HRESULT hr = d->GetLightEnable((DWORD)*index, &on);
    // An index that was never set up is answered with E_INVALIDARG and counts as free, like one
    // that is switched off.
    if (hr == E_INVALIDARG || (SUCCEEDED(hr) && !on)) break;
    ++*index;
  }
  if (*index >= max) return E_FAIL;
  return D3D_SetLight((uint32_t)*index, light);
}

HRESULT D3D_SetMaterial(D3DMATERIAL7* material) {
  D3DState* s = D3D_State();
  if (material) s->material = *material;
  return s->device ? s->device->SetMaterial(material) : E_FAIL;
}

HRESULT D3D_SetAmbient(D3DCOLOR colour) {
  D3DState* s = D3D_State();
  // Stored before the device test, so an E_FAIL here still leaves the colour for
  // D3D_ChangeDisplayMode to apply.
  s->ambient = colour;
  return s->device ? s->device->SetRenderState(D3DRENDERSTATE_AMBIENT, colour) : E_FAIL;
}

HRESULT D3D_SetTexture(uint32_t stage, IDDSurface* texture) {
  IDirect3DDevice7* d = Device();
  if (!d) return E_FAIL;
  return d->SetTexture(stage, texture ? texture->surface : nullptr);
}

HRESULT D3D_GetRenderState(DWORD state, DWORD* value) {
  IDirect3DDevice7* d = Device();
  return d ? d->GetRenderState(state, value) : E_FAIL;
}

// Goes to the device alone: the stored matrices do not change, so D3D_WorldToScreen does not see
// it, and the next D3D_SetCamera or D3D_SetProjection replaces a view or projection set here.
HRESULT D3D_SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
  IDirect3DDevice7* d = Device();
  return d ? d->SetTransform(type, matrix) : E_FAIL;
}

HRESULT D3D_GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
  IDirect3DDevice7* d = Device();
  return d ? d->GetTransform(type, matrix) : E_FAIL;
}

HRESULT D3D_BeginScene() {
  D3DState* s = D3D_State();
  // Set before the device is asked, so the flag records that the bracket was opened, not that the
  // device accepted it. D3D_EndScene clears it the same way.
  s->inScene = 1;
  if (!s->device) return E_FAIL;
  HRESULT hr = s->device->BeginScene();
  if (hr == DDERR_SURFACELOST) {
    DD_RestoreAllSurfaces();
    hr = s->device->BeginScene();
  }
  if (FAILED(hr)) return LogZero("%s:D3D_BeginScene: %s", hr);
  return hr;
}

HRESULT D3D_Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  IDirect3DDevice7* d = Device();
  if (!d) return E_FAIL;
  HRESULT hr = d->Clear(count, rects, flags, colour, z, stencil);
  if (hr == DDERR_SURFACELOST) {
    DD_RestoreAllSurfaces();
    hr = d->Clear(count, rects, flags, colour, z, stencil);
  }
  if (FAILED(hr)) return LogZero("%s:D3D_Clear: %s", hr);
  return hr;
}

HRESULT D3D_EndScene() {
  D3DState* s = D3D_State();
  s->inScene = 0;
  if (!s->device) return E_FAIL;
  HRESULT hr = s->device->EndScene();
  if (hr == DDERR_SURFACELOST) {
    DD_RestoreAllSurfaces();
    hr = s->device->EndScene();
  }
  if (FAILED(hr)) return LogZero("%s:D3D_EndScene: %s", hr);
  return hr;
}

uint32_t D3D_IsInScene() { return D3D_State()->inScene; }
