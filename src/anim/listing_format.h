// Fast formatting for the long listings of `anim info --keys`: the same bytes
// as the printf conversions they replace, without printf's cost per value.
#pragma once

#include <cstdint>
#include <string>

namespace t3di {

// Appends value as printf's "%<width>.<precision>f" would.
void append_fixed(std::string& out, double value, int width, int precision);

// Appends value as printf's "%<width>u" would (width 0: "%u").
void append_unsigned(std::string& out, uint64_t value, int width);

}  // namespace t3di
