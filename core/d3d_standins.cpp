// Stand-ins for the Direct3D state wrappers until the Direct3D wrapper (media/) defines them:
// without a device a state change has nothing to act on, so they report success and do nothing.
#include "core/d3d_calls.h"

HRESULT D3D_SetRenderState(DWORD, DWORD) { return 0; }
HRESULT D3D_SetTextureStageState(DWORD, DWORD, DWORD) { return 0; }
