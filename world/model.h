// Textured triangle models of the model files ("BQM0100"): the model record with its load, blend
// rows and draw, and the device-free parse of a model file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/d3d_state.h"

#define MODEL_BLEND_MODES 5

struct IModelBase {
  IDDSurface** textures;
  D3DMATERIAL7* materials;
  uint32_t* groups;  // per group: end triangle (low 16 bits), texture or 0xFFFF (high 16 bits)
  uint16_t* indices;
  IDirect3DVertexBuffer7* vertexBuffer;
  int32_t textureCount, groupCount, triangleCount, vertexCount;
  int32_t optimized;
  int16_t stateOverride[6];  // nonzero: Draw (1) manages that state of the blend list
  int32_t blendMode;
  int32_t filter;
  int32_t faceCameraYaw;
  int32_t faceCameraPitch;
  int32_t id;

  IModelBase();
  ~IModelBase();
  IModelBase(const IModelBase&) = delete;
  IModelBase& operator=(const IModelBase&) = delete;

  int32_t Load(const char* name);
  void Release();
  int32_t Optimize();
  uint32_t GetColor();
  int32_t SetColor(uint32_t argb);
  int32_t Draw(int32_t applyBlend);
  // Modes outside 0..4 are ignored.
  void SetBlendMode(int32_t mode);
};

// The six render states of a blend row, in the order of stateOverride.
extern const DWORD g_ModelBlendStates[6];
// Row mode (0..4) of the blend table: the values of g_ModelBlendStates.
extern const DWORD g_ModelBlendTable[MODEL_BLEND_MODES][6];

// A model file checked and unpacked without a device. Texture names point into the file's bytes.
struct ModelFileData {
  int32_t textureCount, groupCount, vertexCount, triangleCount;
  const char** textureNames;
  D3DMATERIAL7* materials;
  uint32_t* groups;
  uint16_t* indices;
  D3DLVERTEX* vertices;  // lit vertices as the vertex buffer receives them
};

// 1 with out filled; 0 with out empty. A foreign magic fails silently, every other fault with one
// log line naming it and the file.
int32_t ParseModelFile(const char* name, const uint8_t* data, size_t size, ModelFileData* out);
void ModelFileData_Free(ModelFileData* data);
