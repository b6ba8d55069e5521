// Fixed-point and integer conversions through std::to_chars, which is
// specified to give the same characters as printf in the C locale.

#include "anim/listing_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace t3di {

namespace {

void append_padded(std::string& out, const char* begin, const char* end, int width) {
  const long length = end - begin;
  if (length < width) out.append(static_cast<size_t>(width - length), ' ');
  out.append(begin, end);
}

constexpr uint64_t kDecimalScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// "%<width>.<precision>f" of a value that is a float (a listing's values
// all are) with up to six decimals, the quick way: a float has 24
// significant bits and 10^6 needs 20, so value * 10^precision is exact in
// double arithmetic and its rounding to a whole number is printf's. An
// exact half-way point (which printf rounds to even) and values of a
// billion or more go the precise way.
bool append_fixed_quickly(std::string& out, double value, int width, int precision) {
  if (precision < 0 || precision > 6 || !(std::fabs(value) < 1e9) ||
      static_cast<double>(static_cast<float>(value)) != value)
    return false;
  const double scaled = std::fabs(value) * static_cast<double>(kDecimalScale[precision]);
  uint64_t whole = static_cast<uint64_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  if (fraction == 0.5) return false;
  if (fraction > 0.5) ++whole;
  char buffer[40];
  char* end = buffer + sizeof buffer;
  char* p = end;
  for (int i = 0; i < precision; ++i) {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  if (precision > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (std::signbit(value)) *--p = '-';  // printf keeps the sign of a negative zero and of -0.0000001
  append_padded(out, p, end, width);
  return true;
}

}  // namespace

void append_fixed(std::string& out, double value, int width, int precision) {
  if (append_fixed_quickly(out, value, width, precision)) return;
  char buffer[128];
  if (std::isfinite(value) && std::fabs(value) < 1e40) {
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                                 precision);
    if (r.ec == std::errc()) {
      append_padded(out, buffer, r.ptr, width);
      return;
    }
  }
  // Non-finite and huge values take printf itself.
  const int length = std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
  if (length > 0 && static_cast<size_t>(length) < sizeof buffer) {
    out.append(buffer, static_cast<size_t>(length));
    return;
  }
  std::string wide(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  std::snprintf(wide.data(), wide.size(), "%*.*f", width, precision, value);
  wide.pop_back();
  out += wide;
}

void append_unsigned(std::string& out, uint64_t value, int width) {
  char buffer[24];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  append_padded(out, buffer, r.ptr, width);
}

}  // namespace t3di
