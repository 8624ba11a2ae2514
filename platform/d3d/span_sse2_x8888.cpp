// The span loops for XRGB8888 targets, compiled for SSE2.
#define QN_SPAN_FAMILY Sse2
#define QN_SPAN_TARGET XRGB8888
#include "platform/d3d/span_target.inc"
