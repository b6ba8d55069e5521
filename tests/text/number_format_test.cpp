#include "text/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace t3di::test {
namespace {

std::string printf_text(const char* conversion, double x) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, conversion, x);
  return buffer;
}

TEST(FormatReal, WritesTheExactNineAndSeventeenDigitSpellings) {
  const double nan_bits = std::bit_cast<double>(0x7FF8000000000001ull);
  const double negative_nan = std::bit_cast<double>(0xFFF8000000000000ull);
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {format_float(-0.0f), "0"},
      {format_double(-0.0), "0"},
      {format_float(0.1f), "0.100000001"},
      {format_double(0.1), "0.10000000000000001"},
      {format_float(1e-7f), "1.00000001e-07"},
      {format_float(1.0f), "1"},
      {format_float(-2.5f), "-2.5"},
      {format_float(16777216.0f), "16777216"},
      {format_float(1e9f), "1e+09"},
      {format_float(3.40282347e38f), "3.40282347e+38"},
      {format_double(1e300), "1.0000000000000001e+300"},
      {format_double(5e-324), "4.9406564584124654e-324"},
      {format_double(nan_bits), "nan"},
      {format_double(negative_nan), "-nan"},
      {format_float(-std::numeric_limits<float>::infinity()), "-inf"},
      {format_double(std::numeric_limits<double>::infinity()), "inf"},
      {format_real(-0.0, "%.3f"), "-0.000"},  // only a bare "-0" is negative zero
      {format_real(-0.0, "%g"), "0"},
      {format_real(1e300, "%f"), printf_text("%.0f", 1e300) + ".000000"},  // longer than 40 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FormatReal, FastAppendersMatchPrintfForAnyBits) {
  std::mt19937_64 random(7);
  std::string out;
  for (int i = 0; i < 200000; ++i) {
    uint64_t word = random();
    double d = std::bit_cast<double>(word);
    float f = std::bit_cast<float>(static_cast<uint32_t>(word));
    // Also values near powers of ten, where exponent forms switch.
    if (i % 4 == 1) d = std::pow(10.0, static_cast<double>(static_cast<int>(word % 80)) - 40) * (1 + 1e-12 * (word % 7));
    if (i % 4 == 2) f = static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<int>(word % 90)) - 45));
    ASSERT_EQ(format_double(d), format_real(d, "%.17g")) << std::hex << word;
    ASSERT_EQ(format_float(f), format_real(static_cast<double>(f), "%.9g")) << std::hex << word;
    out.clear();
    append_double(out, d);
    append_float(out, f);
    ASSERT_EQ(out, format_double(d) + format_float(f));
  }
}

TEST(FormatReal, FloatSpellingMatchesPrintfAcrossTheWholeRange) {
  // A sweep through every exponent and mantissa region of the 32-bit
  // patterns, both signs, subnormals included.
  for (uint64_t word = 0; word <= 0xFFFFFFFFu; word += 4093) {
    const float f = std::bit_cast<float>(static_cast<uint32_t>(word));
    ASSERT_EQ(format_float(f), format_real(static_cast<double>(f), "%.9g")) << std::hex << word;
  }
  // Floats whose exact value lies on or next to a half-way point between
  // two nine-digit values, where the digits must come from the exact value.
  for (const float f : {0.5f, 1.5e-8f, 123456789.0f, 999999999.0f, 9.99999999e-5f, 1.00000005f, 33554431.0f,
                        8388608.5f, 0.000122070312f, 1.17549435e-38f, 1.40129846e-45f}) {
    for (float g = std::nextafter(f, 0.0f), stop = std::nextafter(std::nextafter(f, 1e38f), 1e38f); g != stop;
         g = std::nextafter(g, 1e38f))
      ASSERT_EQ(format_float(g), format_real(static_cast<double>(g), "%.9g"));
  }
}

TEST(FormatReal, PutFloatWritesTheSpellingWithinItsRoom) {
  // Lines are built in place from these: the text must match and no byte
  // past the room may change, whatever the layout (plain, with leading
  // zeros, exponent form, non-finite, the precise fallback).
  std::mt19937 random(11);
  std::vector<float> values = {-0.0f, 0.5f, -1e-5f, 1.5e-45f, -3.40282347e38f, 123456789.0f, 1e-4f, 99999.9922f};
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
  for (const float f : values) {
    char buffer[kFloatRoom + 8];
    std::memset(buffer, '#', sizeof buffer);
    const char* end = put_float(buffer, f);
    ASSERT_EQ(std::string(static_cast<const char*>(buffer), end), format_real(static_cast<double>(f), "%.9g")) << std::bit_cast<uint32_t>(f);
    ASSERT_EQ(std::string(buffer + kFloatRoom, 8), "########");
  }
}

TEST(FormatReal, FloatsReadBackToTheSameBits) {
  std::mt19937 random(3);
  for (int i = 0; i < 100000; ++i) {
    float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (!std::isfinite(f)) continue;
    float back = std::strtof(format_float(f).c_str(), nullptr);
    if (f == 0) {
      ASSERT_EQ(back, 0.0f);  // negative zero is written as 0
    } else {
      ASSERT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(f)) << format_float(f);
    }
  }
}

}  // namespace
}  // namespace t3di::test
