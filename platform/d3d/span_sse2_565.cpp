// The span loops for 565 targets, compiled for SSE2.
#define QN_SPAN_FAMILY Sse2
#define QN_SPAN_TARGET RGB565
#include "platform/d3d/span_target.inc"
