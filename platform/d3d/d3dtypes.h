// Direct3D 7 value types shared by the device and the game's vector code: vectors, matrices,
// colours and the vertex records of the flexible vertex formats.
#pragma once

#include "platform/sys/types.h"

typedef float D3DVALUE;
typedef DWORD D3DCOLOR;  // 0xAARRGGBB

#define RGBA_MAKE(r, g, b, a) \
  ((D3DCOLOR)(((DWORD)(BYTE)(a) << 24) | ((DWORD)(BYTE)(r) << 16) | ((DWORD)(BYTE)(g) << 8) | (DWORD)(BYTE)(b)))
#define RGB_MAKE(r, g, b) RGBA_MAKE(r, g, b, 0xFF)
#define D3DRGBA(r, g, b, a) \
  RGBA_MAKE((int)((r) * 255.0f), (int)((g) * 255.0f), (int)((b) * 255.0f), (int)((a) * 255.0f))
#define D3DRGB(r, g, b) D3DRGBA(r, g, b, 1.0f)

struct D3DVECTOR {
  D3DVALUE x, y, z;
};

struct D3DMATRIX {
  D3DVALUE _11, _12, _13, _14;
  D3DVALUE _21, _22, _23, _24;
  D3DVALUE _31, _32, _33, _34;
  D3DVALUE _41, _42, _43, _44;
};

struct D3DCOLORVALUE {
  D3DVALUE r, g, b, a;
};

struct D3DRECT {
  LONG x1, y1, x2, y2;
};

// Flexible vertex format bits.
#define D3DFVF_XYZ 0x002u
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_RESERVED1 0x020u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
#define D3DFVF_TEXCOUNT_MASK 0xF00u
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000u
#define D3DFVF_TEX1 0x100u
#define D3DFVF_TEX2 0x200u
#define D3DFVF_VERTEX (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1)
#define D3DFVF_LVERTEX (D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1)
#define D3DFVF_TLVERTEX (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1)

// Unlit vertex with a normal (32 bytes).
struct D3DVERTEX {
  D3DVALUE x, y, z;
  D3DVALUE nx, ny, nz;
  D3DVALUE tu, tv;
};

// Lit vertex (32 bytes): the reserved word sits between position and colours.
struct D3DLVERTEX {
  D3DVALUE x, y, z;
  DWORD dwReserved;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu, tv;
};

// Transformed and lit vertex (32 bytes): screen position, reciprocal w, colours.
struct D3DTLVERTEX {
  D3DVALUE sx, sy, sz;
  D3DVALUE rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu, tv;
};

static_assert(sizeof(D3DVECTOR) == 12, "D3DVECTOR layout");
static_assert(sizeof(D3DMATRIX) == 64, "D3DMATRIX layout");
static_assert(sizeof(D3DVERTEX) == 32, "D3DVERTEX layout");
static_assert(sizeof(D3DLVERTEX) == 32, "D3DLVERTEX layout");
static_assert(sizeof(D3DTLVERTEX) == 32, "D3DTLVERTEX layout");
