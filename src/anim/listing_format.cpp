// Fixed-point and integer conversions through std::to_chars, which is
// specified to give the same characters as printf in the C locale.

#include "anim/listing_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace t3di {

namespace {

void append_padded(std::string& out, const char* begin, const char* end, int width) {
  const long length = end - begin;
  if (length < width) out.append(static_cast<size_t>(width - length), ' ');
  out.append(begin, end);
}

}  // namespace

void append_fixed(std::string& out, double value, int width, int precision) {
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
