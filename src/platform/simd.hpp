// Whether the sixteen-byte SSE2 instructions are there (every x86-64): the key walk and the
// line check take sixteen bytes at a time with them, and eight or one elsewhere.
#pragma once

// A_SORT_NO_SSE2 builds the portable ways alone, for their tests.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64)) && !defined(A_SORT_NO_SSE2)
#define A_SORT_SSE2 1
#include <emmintrin.h>
#else
#define A_SORT_SSE2 0
#endif
