/*
 * Holds the listing's number formatting to the output of the C library, byte for byte. A reference
 * string comes from snprintf with the same value, width and precision, and the appended text has
 * to equal it. The floats are hand-picked edge values plus a fixed pseudo-random run, so a failure
 * repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "anim/listing_format.h"

namespace t3di::test {
namespace {

std::string printf_fixed(double value, int width, int precision) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
  return buffer;
}

TEST(ListingFormat, FixedGivesPrintfsBytesForEveryKindOfFloat) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.0000005f, 0.00000049999997f, -0.00000051f,
                               0.70710678f, 123456.789f, -99999.9999f, 1e-45f, 3.4028235e38f, -3.4028235e38f,
                               0.125f, 2.5e-5f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN()};
  // Unsigned arithmetic wraps, so the sequence is the same on each run, and its raw bit patterns
  // can land on subnormals, infinities and NaNs.
  uint32_t bits = 0x9E3779B9u;
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    values.push_back(f);
    // At most 1999999 in size, the integer fits a float exactly, and dividing by 1024 loses
    // nothing. Exact decimal ties therefore occur: 32 / 1024 is 0.03125, halfway between two
    // results at four places.
    values.push_back(static_cast<float>(static_cast<int32_t>(bits) % 2000000) / 1024.0f);  // near ties
  }
  const int formats[][2] = {{9, 6}, {9, 5}, {8, 4}, {9, 4}, {0, 6}};
  for (float value : values) {
    for (const auto& format : formats) {
      // Appends after existing text, as the listing does.
      std::string out = "x", want = "x";
      append_fixed(out, value, format[0], format[1]);
      want += printf_fixed(value, format[0], format[1]);
      ASSERT_EQ(out, want) << value;
    }
  }
}

TEST(ListingFormat, UnsignedGivesPrintfsBytes) {
  // With width 3, 7 and 42 are padded, 999 just fits and 1000 runs over without being cut.
  for (uint64_t value : {0ull, 7ull, 42ull, 999ull, 1000ull, 65535ull, 4294967295ull}) {
    char buffer[32];
    std::string out;
    append_unsigned(out, value, 3);
    std::snprintf(buffer, sizeof buffer, "%3llu", static_cast<unsigned long long>(value));
    EXPECT_EQ(out, buffer);
    out.clear();
    append_unsigned(out, value, 0);
    EXPECT_EQ(out, std::to_string(value));
  }
}

}  // namespace
}  // namespace t3di::test
