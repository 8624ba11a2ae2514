// The span loops for the texture kinds as targets (1555, 4444), compiled for SSE2.
#define QN_SPAN_FAMILY Sse2
#define QN_SPAN_TARGET TextureKinds
#define QN_SPAN_TEXTURE_KINDS
#include "platform/d3d/span_target.inc"
