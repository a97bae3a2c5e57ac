/*
 * Fixed-size integer names and the few constants used across the engine.
 */
#pragma once
#include <cstdint>

typedef uint8_t  u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t   s8;
typedef int16_t  s16;
typedef int32_t  s32;
typedef int64_t  s64;
typedef int32_t  INT32;

// The window and every overlay are this many pixels.
const int C_WINDOW_WIDTH = 1024;
const int C_WINDOW_HEIGHT = 576;

// pi in float, as every angle formula uses it.
const float C_PI = 3.1415927f;
