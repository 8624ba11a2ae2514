// The two state wrappers the task pool calls. They sit in a file of their own: until the core's
// stand-in definitions are retired, a link takes whichever it meets first without a clash.
#include "media/d3d_state.h"

HRESULT D3D_SetTextureStageState(DWORD stage, DWORD type, DWORD value) {
  IDirect3DDevice7* d = D3D_State()->device;
  return d ? d->SetTextureStageState(stage, type, value) : E_FAIL;
}

HRESULT D3D_SetRenderState(DWORD state, DWORD value) {
  IDirect3DDevice7* d = D3D_State()->device;
  return d ? d->SetRenderState(state, value) : E_FAIL;
}
