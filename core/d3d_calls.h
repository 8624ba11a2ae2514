// Direct3D state wrappers that the core calls (the task pool's draw pass). The Direct3D wrapper
// in media/ owns them; until it lands, core/d3d_standins.cpp gives definitions that do nothing.
#pragma once

#include "platform/d3d/d3dtypes.h"

// State numbers, unless the device's header has already given them.
#ifndef D3DRENDERSTATE_ZENABLE
#define D3DRENDERSTATE_ZENABLE 7
#endif
#ifndef D3DRENDERSTATE_ZWRITEENABLE
#define D3DRENDERSTATE_ZWRITEENABLE 14
#endif
#ifndef D3DRENDERSTATE_ALPHABLENDENABLE
#define D3DRENDERSTATE_ALPHABLENDENABLE 27
#endif
#ifndef D3DRENDERSTATE_LIGHTING
#define D3DRENDERSTATE_LIGHTING 137
#endif
#ifndef D3DTSS_MAGFILTER
#define D3DTSS_MAGFILTER 16
#endif
#ifndef D3DTSS_MINFILTER
#define D3DTSS_MINFILTER 17
#endif
#ifndef D3DTFG_LINEAR
#define D3DTFG_LINEAR 2
#endif
#ifndef D3DTFN_LINEAR
#define D3DTFN_LINEAR 2
#endif

HRESULT D3D_SetRenderState(DWORD state, DWORD value);
HRESULT D3D_SetTextureStageState(DWORD stage, DWORD type, DWORD value);
