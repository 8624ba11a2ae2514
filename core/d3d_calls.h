// Direct3D state wrappers that the core calls (the task pool's draw pass). The Direct3D wrapper
// in media/ owns them; until it lands, core/d3d_standins.cpp gives definitions that do nothing.
#pragma once

#include "platform/sys/types.h"

enum : DWORD {
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_LIGHTING = 137,
};
enum : DWORD {
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
};
enum : DWORD {
  D3DTFG_LINEAR = 2,
  D3DTFN_LINEAR = 2,
};

HRESULT D3D_SetRenderState(DWORD state, DWORD value);
HRESULT D3D_SetTextureStageState(DWORD stage, DWORD type, DWORD value);
