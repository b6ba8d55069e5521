// Number formatting for t3d and t3a text, so that every value reads back to
// the same bits: 32-bit floats with "%.9g", 64-bit floats with "%.17g".
//
// NaN is written "nan", or "-nan" when its sign bit is set (the payload is
// not written); infinities "inf" and "-inf"; negative zero is written "0".
// Everything else is the C formatted-print conversion in the C locale.
#pragma once

#include <cstddef>
#include <string>

namespace t3di {

// x with the given printf conversion for a double (such as "%.9g").
std::string format_real(double x, const char* conversion);

// format_real(x, "%.9g").
std::string format_float(float x);

// format_real(x, "%.17g").
std::string format_double(double x);

// The same bytes as format_float / format_double, appended to out without a
// temporary string.
void append_float(std::string& out, float x);
void append_double(std::string& out, double x);

// The room put_float needs past `at`: it may store whole words beyond the
// end of the text it writes (at most 15 bytes).
inline constexpr size_t kFloatRoom = 32;

// format_float(x)'s bytes written at `at`, which has kFloatRoom bytes of
// room; returns the end of the text. For lines built in place.
char* put_float(char* at, float x);

}  // namespace t3di
