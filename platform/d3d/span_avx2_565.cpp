// The span loops for 565 targets, compiled for AVX2.
#define QN_SPAN_FAMILY Avx2
#define QN_SPAN_TARGET RGB565
#include "platform/d3d/span_target.inc"
