// Conversions of reals to the fixed-point and grid forms that models store.
//
// Truncate means toward zero; round means to the nearest integer with halves
// away from zero. A scene may hold any real (the t3d reader accepts nan and
// inf), so every conversion to an integer is defined for every input: NaN
// gives 0 and values beyond the target range saturate at its ends. "Low
// bits" forms keep the low bits of the (saturated 64-bit) integer as a
// two's complement value, as the format describes.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace t3di {

// trunc(x) as a signed 64-bit integer; NaN gives 0, values out of range
// saturate.
inline int64_t truncate_to_i64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// trunc(x) as a signed 32-bit integer, saturating; NaN gives 0.
inline int32_t truncate_to_i32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// round(x) with halves away from zero as a signed 32-bit integer,
// saturating; NaN gives 0.
inline int32_t round_to_i32(double x) { return truncate_to_i32(std::round(x)); }

// The low 16 bits of trunc(x) as a signed value.
inline int16_t truncate_low16(double x) {
  return static_cast<int16_t>(static_cast<uint16_t>(truncate_to_i64(x)));
}

// 16.16 truncated: trunc(x * 65536) computed in doubles.
inline int32_t fixed_16_16(double x) { return truncate_to_i32(x * 65536.0); }

// 16.16 rounded: round(x * 65536).
inline int32_t fixed_16_16_rounded(double x) { return round_to_i32(x * 65536.0); }

// round(x * steps) / steps as a float: the 1/256, 1/16384 and 1/65536 grids.
inline float on_grid(double x, double steps) { return static_cast<float>(std::round(x * steps) / steps); }

// Via float: x as a float, times `steps` in float arithmetic, truncated,
// the low 16 bits as a signed value, divided by `steps`: the truncated
// 1/16384 form of collision normals (steps 16384).
inline float truncated_low16_grid(double x, float steps) {
  const float scaled = static_cast<float>(x) * steps;
  return static_cast<float>(truncate_low16(scaled)) / steps;
}

// Via float: x as a float, times 256 in float arithmetic, truncated and held
// within the signed 16-bit range, over 256: the 8.8 form of collision
// vertices. Every value below 128 in magnitude fits, but the nearest float
// of one just below 128 is 128 itself; it is held at the largest 8.8 value
// rather than wrapped to the far side of the origin.
inline float saturated_eight_eight(double x) {
  const int64_t steps = truncate_to_i64(static_cast<float>(x) * 256.0f);
  const int64_t held = steps > 32767 ? 32767 : (steps < -32768 ? -32768 : steps);
  return static_cast<float>(held) / 256.0f;
}

// Via float: trunc(float(x) * 256) in float arithmetic, as an integer (the
// 1/256 steps of light rates and phases).
inline int64_t steps_of_256(double x) { return truncate_to_i64(static_cast<float>(x) * 256.0f); }

// A byte over 255 as a float (colours and reflection values).
inline float byte_fraction(int64_t byte) { return static_cast<float>(byte) / 255.0f; }

}  // namespace t3di
