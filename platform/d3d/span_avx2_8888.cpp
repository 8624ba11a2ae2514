// The span loops for ARGB8888 targets, compiled for AVX2.
#define QN_SPAN_FAMILY Avx2
#define QN_SPAN_TARGET ARGB8888
#include "platform/d3d/span_target.inc"
