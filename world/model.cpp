// The model record: the checked parse of a model file, its load into textures and a lit vertex
// buffer, colour access, optimisation and the draw with its blend rows.
#include "world/model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/heap.h"
#include "world/world_util.h"

// Loads "BQM0100" files and draws them. ParseModelFile checks the bytes and unpacks them into
// arrays without touching a device; IModelBase::Load then takes over the materials, groups and
// indices, loads one surface per texture name and copies the vertices into a Direct3D vertex
// buffer, giving everything back if a step fails. Draw walks the groups in file order, each
// beginning at the triangle where the one before ended, and can put a blend row in place for the
// duration of the call. Colours live in the vertex buffer, so they can be read and changed only
// until Optimize succeeds.
const DWORD g_ModelBlendStates[6] = {D3DRENDERSTATE_SRCBLEND,       D3DRENDERSTATE_DESTBLEND,
                                     D3DRENDERSTATE_ZWRITEENABLE,   D3DRENDERSTATE_ZENABLE,
                                     D3DRENDERSTATE_COLORKEYENABLE, D3DRENDERSTATE_ALPHABLENDENABLE};

// Rows 0 and 1 are opaque, 1 with colour keying. Row 2 adds the source scaled by its alpha, row 3
// darkens the target by the source colour, row 4 is the usual alpha mix. Rows 2 to 4 test depth
// without writing it, so what is drawn later behind them is not hidden.
const DWORD g_ModelBlendTable[MODEL_BLEND_MODES][6] = {
    {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 0, 0},
    {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 1, 0},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, 1, 0, 1},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0, 1, 0, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 1, 0, 1},
};

namespace {

constexpr size_t kHeaderBytes = 0x34;
constexpr size_t kGroupRecordBytes = 80;
constexpr size_t kVertexBytes = 32;
constexpr size_t kTriangleBytes = 6;
// Indices are 16 bits wide, so they reach vertices 0 to 65535 and no further.
constexpr int32_t kMaxVertices = 65536;

int32_t Fail(ModelFileData* out, const char* name, const char* why) {
  WriteLog("IModelBase::Load: %s: \"%s\"", why, name);
  ModelFileData_Free(out);
  return 0;
}

// Whether count records of recordBytes from offset lie inside the file.
bool Inside(uint32_t offset, int32_t count, uint64_t recordBytes, size_t size) {
  // The sum is made in 64 bits because it can wrap in 32: offset 0xFFFFFFF0 plus one 32-byte
  // vertex would become 0x10 and pass. A negative count must be refused before this is called.
  return (uint64_t)offset + (uint64_t)count * recordBytes <= size;
}

}  // namespace

// Frees the name pointers but not the names, which belong to the file's bytes. The final clear
// makes a second call harmless.
void ModelFileData_Free(ModelFileData* d) {
  free(d->textureNames);
  free(d->materials);
  free(d->groups);
  free(d->indices);
  free(d->vertices);
  memset(d, 0, sizeof *d);
}

// Clears out before the first check, so Load can call ModelFileData_Free on it whatever the
// outcome.
int32_t ParseModelFile(const char* name, const uint8_t* data, size_t size, ModelFileData* out) {
  memset(out, 0, sizeof *out);
  if (!name) name = "";
  // The magic is seven characters and a terminator. Finding a zero within the first 8 bytes keeps
  // strcmp from running past the data.
  if (!data || size < 8 || memchr(data, 0, 8) == nullptr || strcmp((const char*)data, "BQM0100") != 0)
    return 0;
  if (size < kHeaderBytes) return Fail(out, name, "Header cut short");
  const int32_t T = (int32_t)WorldU32(data + 0x0C), stride = (int32_t)WorldU32(data + 0x10);
  const uint32_t textureAt = WorldU32(data + 0x14);
  const int32_t G = (int32_t)WorldU32(data + 0x18);
  const uint32_t groupAt = WorldU32(data + 0x1C), tableAt = WorldU32(data + 0x20);
  const int32_t V = (int32_t)WorldU32(data + 0x24);
  const uint32_t vertexAt = WorldU32(data + 0x28);
  const int32_t N = (int32_t)WorldU32(data + 0x2C);
  const uint32_t triangleAt = WorldU32(data + 0x30);
  if (T < 0 || G < 0 || V < 0 || N < 0) return Fail(out, name, "Negative count");
  if (V > kMaxVertices) return Fail(out, name, "Too many vertices");
  if (T > 0 && stride <= 0) return Fail(out, name, "Bad texture record stride");
  // Only the start of the last record must lie in the file, as that record may be shorter than the
  // stride. With T = 3, stride 64 and textureAt 100 it starts at 228, so size must be at least
  // 229.
  if (T > 0 && (uint64_t)textureAt + (uint64_t)(T - 1) * (uint64_t)stride >= size)
    return Fail(out, name, "Texture records beyond the end of the file");
  if (!Inside(groupAt, G, kGroupRecordBytes, size) || !Inside(tableAt, G, 4, size))
    return Fail(out, name, "Groups beyond the end of the file");
  if (!Inside(vertexAt, V, kVertexBytes, size)) return Fail(out, name, "Vertices beyond the end of the file");
  if (!Inside(triangleAt, N, kTriangleBytes, size))
    return Fail(out, name, "Triangles beyond the end of the file");

  // Everything the file says is checked before anything is kept.
  for (int32_t i = 0; i < T; ++i) {
    const size_t at = textureAt + (size_t)i * (size_t)stride;
    const size_t room = size - at < (size_t)stride ? size - at : (size_t)stride;
    if (!memchr(data + at, 0, room)) return Fail(out, name, "Texture name without terminator");
  }
  uint32_t previousEnd = 0;
  for (int32_t g = 0; g < G; ++g) {
    const uint8_t* e = data + tableAt + (size_t)g * 4;
    // Ends are running totals: 10, 10, 25 means groups of 10, 0 and 15 triangles. Draw subtracts
    // neighbouring ends as unsigned numbers, so a falling end would give a huge index count.
    const uint32_t end = WorldU16(e), texture = WorldU16(e + 2);
    if (end < previousEnd || end > (uint32_t)N) return Fail(out, name, "Group end out of order");
    if (texture != 0xFFFF && texture >= (uint32_t)T) return Fail(out, name, "Group texture out of range");
    previousEnd = end;
  }
  for (size_t i = 0; i < (size_t)N * 3; ++i)
    if (WorldU16(data + triangleAt + i * 2) >= (uint32_t)V) return Fail(out, name, "Vertex index out of range");

  out->textureCount = T;
  out->groupCount = G;
  out->vertexCount = V;
  out->triangleCount = N;
  // The extra element keeps each request above zero bytes; calloc may answer an empty request with
  // null, which would pass for lack of memory.
  out->textureNames = (const char**)calloc((size_t)T + 1, sizeof(const char*));
  out->materials = (D3DMATERIAL7*)calloc((size_t)G + 1, sizeof(D3DMATERIAL7));
  out->groups = (uint32_t*)calloc((size_t)G + 1, sizeof(uint32_t));
  out->indices = (uint16_t*)calloc((size_t)N * 3 + 1, sizeof(uint16_t));
  out->vertices = (D3DLVERTEX*)calloc((size_t)V + 1, sizeof(D3DLVERTEX));
  if (!out->textureNames || !out->materials || !out->groups || !out->indices || !out->vertices)
    return Fail(out, name, "Out of memory");
  for (int32_t i = 0; i < T; ++i) out->textureNames[i] = (const char*)data + textureAt + (size_t)i * (size_t)stride;
  for (int32_t g = 0; g < G; ++g) {
    // The material begins 4 bytes into the 80-byte record; the bytes around it are not read.
    memcpy(&out->materials[g], data + groupAt + (size_t)g * kGroupRecordBytes + 4, sizeof(D3DMATERIAL7));
    out->groups[g] = WorldU32(data + tableAt + (size_t)g * 4);
  }
  for (size_t i = 0; i < (size_t)N * 3; ++i) out->indices[i] = WorldU16(data + triangleAt + i * 2);
  for (int32_t i = 0; i < V; ++i) {
    const uint8_t* v = data + vertexAt + (size_t)i * kVertexBytes;
    D3DLVERTEX& o = out->vertices[i];
    o.x = WorldF32(v);
    o.y = WorldF32(v + 4);
    o.z = WorldF32(v + 8);
    o.dwReserved = 0;
    o.color = 0xFFFFFFFFu;
    o.specular = 0x00000001u;
    o.tu = WorldF32(v + 24);
    o.tv = WorldF32(v + 28);
  }
  return 1;
}

IModelBase::IModelBase()
    : textures(nullptr), materials(nullptr), groups(nullptr), indices(nullptr), vertexBuffer(nullptr),
      textureCount(0), groupCount(0), triangleCount(0), vertexCount(0), optimized(0), stateOverride{1, 1, 1, 1, 1, 1},
      blendMode(0), filter(1), faceCameraYaw(0), faceCameraPitch(0), id(0) {}

IModelBase::~IModelBase() { Release(); }

// Also puts the draw settings back to the constructor's values, leaving id alone. Load starts with
// this call, so blend mode, filter and overrides have to be set after loading.
void IModelBase::Release() {
  if (textures) {
    for (int32_t i = 0; i < textureCount; ++i)
      if (textures[i]) textures[i]->Release();
  }
  free(textures);
  free(materials);
  free(groups);
  free(indices);
  textures = nullptr;
  materials = nullptr;
  groups = nullptr;
  indices = nullptr;
  if (vertexBuffer) vertexBuffer->Release();
  vertexBuffer = nullptr;
  textureCount = groupCount = triangleCount = vertexCount = 0;
  optimized = 0;
  for (int16_t& s : stateOverride) s = 1;
  blendMode = 0;
  filter = 1;
  faceCameraYaw = faceCameraPitch = 0;
}

int32_t IModelBase::Load(const char* name) {
  Release();
  if (!name || !*name) return 0;
  DWORD size = 0;
  BYTE* block = LoadFile(ResolvePath(PATH_MODEL, name), &size, 0);
  if (!block) return 0;
  ModelFileData d;
  int32_t ok = ParseModelFile(name, block, size, &d);
  if (ok) {
    // The parsed arrays become the model's; textures and the vertex buffer follow.
    textureCount = d.textureCount;
    groupCount = d.groupCount;
    triangleCount = d.triangleCount;
    vertexCount = d.vertexCount;
    materials = d.materials;
    groups = d.groups;
    indices = d.indices;
    // Ownership has moved to the model; without these nulls ModelFileData_Free would free the same
    // arrays again.
    d.materials = nullptr;
    d.groups = nullptr;
    d.indices = nullptr;
    // Zeroed slots let Release skip the textures not yet loaded when one fails midway.
    textures = (IDDSurface**)calloc((size_t)textureCount + 1, sizeof(IDDSurface*));
    ok = textures != nullptr;
    for (int32_t i = 0; ok && i < textureCount; ++i) {
      // A refused name resolves to "" (logged there), which must not match an unnamed surface.
      const char* path = ResolvePath(PATH_MODEL, d.textureNames[i]);
      HRESULT hr = *path ? D3D_LoadTexture(path, &textures[i]) : E_FAIL;
      if (FAILED(hr)) ok = 0;
      else textures[i]->SetColorKeyRGB(0);
    }
    if (ok) {
      D3DState* s = D3D_State();
      // Without a hardware transform device the CPU processes the vertices, so the buffer is kept
      // in system memory.
      D3DVERTEXBUFFERDESC desc{sizeof(D3DVERTEXBUFFERDESC),
                               D3D_IsTnLHalDevice() ? 0u : D3DVBCAPS_SYSTEMMEMORY, D3DFVF_LVERTEX,
                               (DWORD)vertexCount};
      void* mem = nullptr;
      ok = s->direct3D && SUCCEEDED(s->direct3D->CreateVertexBuffer(&desc, &vertexBuffer, 0)) &&
           SUCCEEDED(vertexBuffer->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &mem, nullptr));
      if (ok) {
        memcpy(mem, d.vertices, (size_t)vertexCount * sizeof(D3DLVERTEX));
        vertexBuffer->Unlock();
      }
    }
  }
  // The texture names point into block, so it is freed only after the last use of d.
  ModelFileData_Free(&d);
  LocalFree(block);
  if (!ok) Release();
  return ok ? 1 : 0;
}

// A buffer that was optimised before counts as success. Direct3D 7 cannot lock an optimised
// buffer, which is why GetColor and SetColor refuse once the flag is set.
int32_t IModelBase::Optimize() {
  if (!vertexBuffer) return 0;
  IDirect3DDevice7* dev = D3D_State()->device;
  HRESULT hr = dev ? vertexBuffer->Optimize(dev, 0) : E_FAIL;
  if (SUCCEEDED(hr) || hr == D3DERR_VERTEXBUFFEROPTIMIZED) optimized = 1;
  return optimized;
}

// Reads the first vertex only, which speaks for the whole model because Load and SetColor give all
// vertices one colour. A result of 0 can mean failure or a stored colour of 0.
uint32_t IModelBase::GetColor() {
  if (!vertexBuffer || optimized || vertexCount <= 0) return 0;
  void* mem = nullptr;
  if (FAILED(vertexBuffer->Lock(DDLOCK_WAIT | DDLOCK_READONLY, &mem, nullptr))) return 0;
  uint32_t c = static_cast<D3DLVERTEX*>(mem)->color;
  vertexBuffer->Unlock();
  return c;
}

int32_t IModelBase::SetColor(uint32_t argb) {
  if (!vertexBuffer || optimized) return 0;
  void* mem = nullptr;
  if (FAILED(vertexBuffer->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &mem, nullptr))) return 0;
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(mem);
  for (int32_t i = 0; i < vertexCount; ++i) v[i].color = argb;
  vertexBuffer->Unlock();
  return 1;
}

void IModelBase::SetBlendMode(int32_t mode) {
  if (mode >= 0 && mode < MODEL_BLEND_MODES) blendMode = mode;
}

// A failed group makes the result 0, but the remaining groups are still drawn and the states still
// restored.
int32_t IModelBase::Draw(int32_t applyBlend) {
  IDirect3DDevice7* dev = D3D_State()->device;
  if (!dev) return 0;
  DWORD saved[6] = {};
  bool changed[6] = {};
  // blendMode is a public field and can be written past SetBlendMode, so the row is checked again
  // before it indexes the table.
  const int32_t row = blendMode >= 0 && blendMode < MODEL_BLEND_MODES ? blendMode : 0;
  if (applyBlend) {
    for (int i = 0; i < 6; ++i) {
      if (!stateOverride[i]) continue;
      D3D_GetRenderState(g_ModelBlendStates[i], &saved[i]);
      const DWORD want = g_ModelBlendTable[row][i];
      // Blend factors are compared exactly, the other four states as on or off: a saved depth mode
      // of 2 already counts as on and is not replaced by 1.
      changed[i] = i < 2 ? saved[i] != want : (saved[i] != 0) != (want != 0);
      if (changed[i]) D3D_SetRenderState(g_ModelBlendStates[i], want);
    }
  }
  const DWORD f = filter ? D3DTFG_LINEAR : D3DTFG_POINT;
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, f);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, f);
  int32_t result = 1;
  uint32_t start = 0;
  bool previousUntextured = false;
  for (int32_t g = 0; g < groupCount; ++g) {
    // With ends 10 and 25, the second group starts at index 30 and draws 45 indices.
    const uint32_t end = groups[g] & 0xFFFF, texture = groups[g] >> 16;
    D3D_SetMaterial(&materials[g]);
    if (texture == 0xFFFF) {
      if (!previousUntextured) D3D_SetTexture(0, nullptr);
      previousUntextured = true;
    } else {
      D3D_SetTexture(0, (int32_t)texture < textureCount ? textures[texture] : nullptr);
      previousUntextured = false;
    }
    if (vertexBuffer) {
      HRESULT hr = dev->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vertexBuffer, 0, (DWORD)vertexCount,
                                               indices + (size_t)start * 3, (end - start) * 3, 0);
      if (FAILED(hr)) result = 0;
    }
    start = end;
  }
  if (applyBlend)
    for (int i = 0; i < 6; ++i)
      if (changed[i]) D3D_SetRenderState(g_ModelBlendStates[i], saved[i]);
  return result;
}
