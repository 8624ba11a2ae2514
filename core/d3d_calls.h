// Direct3D state wrappers that the core calls (the task pool's draw pass); the Direct3D wrapper
// in media/ defines them.
#pragma once

#include "platform/d3d/d3dtypes.h"

HRESULT D3D_SetRenderState(DWORD state, DWORD value);
HRESULT D3D_SetTextureStageState(DWORD stage, DWORD type, DWORD value);
