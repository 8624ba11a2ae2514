// The span loops for XRGB8888 targets, compiled for AVX2.
#define QN_SPAN_FAMILY Avx2
#define QN_SPAN_TARGET XRGB8888
#include "platform/d3d/span_target.inc"
