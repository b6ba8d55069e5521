#include "text/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace t3di {
namespace {

// The spelling of a NaN or an infinity, or nullptr for a finite value.
const char* non_finite_spelling(double x) {
  if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return nullptr;
}

bool is_negative_zero_text(const char* text, size_t length) {
  return length == 2 && text[0] == '-' && text[1] == '0';
}

// Appends x as printf's "%.<precision>g" would write it. std::to_chars with
// the general format and a precision is specified to give printf's bytes,
// exponent spelling included; the tests check that against snprintf.
void append_general(std::string& out, double x, int precision) {
  if (const char* spelling = non_finite_spelling(x)) {
    out += spelling;
    return;
  }
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, precision);
  size_t length = ec == std::errc() ? static_cast<size_t>(end - buffer) : 0;
  if (is_negative_zero_text(buffer, length)) {
    out += '0';
  } else {
    out.append(buffer, length);
  }
}

// Powers of ten as doubles; those up to 1e22 are exact, the others the
// nearest double.
constexpr double kPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33,
    1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50,
    1e51, 1e52, 1e53, 1e54, 1e55};

// "00" to "99": two digits a lookup.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The nine decimal digits of a value below 10^9, leading zeros included.
void write_nine_digits(uint32_t value, char* digits) {
  digits[0] = static_cast<char>('0' + value / 100000000u);
  value %= 100000000u;
  const uint32_t high = value / 10000u, low = value % 10000u;
  std::memcpy(digits + 1, kDigitPairs + 2 * (high / 100u), 2);
  std::memcpy(digits + 3, kDigitPairs + 2 * (high % 100u), 2);
  std::memcpy(digits + 5, kDigitPairs + 2 * (low / 100u), 2);
  std::memcpy(digits + 7, kDigitPairs + 2 * (low % 100u), 2);
}

// "%.9g" of a float, the spelling written most, the quick way: the value
// scaled by a power of ten to nine integer digits in double arithmetic. A
// float has 24 significant bits, so the scaled value lies within a few
// parts in 1e16 of the exact one, and rounding it to an integer gives
// printf's nine digits unless it sits almost on a half-way point; then (and
// for zero, NaN and the infinities) false is returned and the precise
// conversion decides.
bool append_float_quickly(std::string& out, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0xFF || (bits & 0x7FFFFFFFu) == 0) return false;  // NaN, infinity, zero
  const double x = std::fabs(static_cast<double>(value));
  // The decimal exponent: a first guess from the binary one (subnormals
  // start at the bottom of the range), then corrected. 78913 / 2^18 is just
  // above log10(2); the shift rounds toward minus infinity.
  const int binary = biased == 0 ? -149 : biased - 127;
  int exponent = (binary * 78913) >> 18;
  double scaled = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int shift = 8 - exponent;  // scaled = x * 10^shift has nine integer digits
    if (shift < -45 || shift > 55) return false;
    scaled = shift >= 0 ? x * kPowersOfTen[shift] : x / kPowersOfTen[-shift];
    if (scaled < 1e8) {
      --exponent;
    } else if (scaled >= 1e9) {
      ++exponent;
    } else {
      break;
    }
  }
  if (!(scaled >= 1e8 && scaled < 1e9)) return false;
  const uint32_t whole = static_cast<uint32_t>(scaled);  // positive: truncation is the floor
  const double fraction = scaled - static_cast<double>(whole);
  if (fraction > 0.5 - 1e-5 && fraction < 0.5 + 1e-5) return false;
  uint32_t digits_value = whole + (fraction > 0.5 ? 1 : 0);
  if (digits_value == 1000000000u) {  // 999999999.7 rounds up to the next power of ten
    digits_value = 100000000u;
    ++exponent;
  }
  char digits[9];
  write_nine_digits(digits_value, digits);
  int count = 9;
  while (count > 1 && digits[count - 1] == '0') --count;  // %g drops trailing zeros

  // Digits past `count` are '0', so a run of them may be copied whole.
  char text[40];
  size_t n = 0;
  if (value < 0) text[n++] = '-';
  if (exponent < -4 || exponent >= 9) {
    text[n++] = digits[0];
    if (count > 1) {
      text[n++] = '.';
      std::memcpy(text + n, digits + 1, static_cast<size_t>(count - 1));
      n += static_cast<size_t>(count - 1);
    }
    text[n++] = 'e';
    text[n++] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text[n++] = static_cast<char>('0' + magnitude / 10);
    text[n++] = static_cast<char>('0' + magnitude % 10);
  } else if (exponent < 0) {
    std::memcpy(text + n, "0.0000", static_cast<size_t>(1 - exponent));
    n += static_cast<size_t>(1 - exponent);
    std::memcpy(text + n, digits, static_cast<size_t>(count));
    n += static_cast<size_t>(count);
  } else {
    const size_t whole_digits = static_cast<size_t>(exponent) + 1;
    std::memcpy(text + n, digits, whole_digits);
    n += whole_digits;
    if (count > exponent + 1) {
      text[n++] = '.';
      std::memcpy(text + n, digits + whole_digits, static_cast<size_t>(count) - whole_digits);
      n += static_cast<size_t>(count) - whole_digits;
    }
  }
  out.append(text, n);
  return true;
}

}  // namespace

std::string format_real(double x, const char* conversion) {
  if (const char* spelling = non_finite_spelling(x)) return spelling;
  char buffer[40];
  int length = std::snprintf(buffer, sizeof buffer, conversion, x);
  if (length < 0) return std::string();
  std::string text;
  if (static_cast<size_t>(length) < sizeof buffer) {
    text.assign(buffer, static_cast<size_t>(length));
  } else {
    // A conversion such as "%f" of a huge value needs more room; the
    // shortest spellings above always fit.
    std::vector<char> wide(static_cast<size_t>(length) + 1);
    std::snprintf(wide.data(), wide.size(), conversion, x);
    text.assign(wide.data(), static_cast<size_t>(length));
  }
  if (is_negative_zero_text(text.data(), text.size())) return "0";
  return text;
}

std::string format_float(float x) {
  std::string out;
  append_float(out, x);
  return out;
}

std::string format_double(double x) {
  std::string out;
  append_double(out, x);
  return out;
}

void append_float(std::string& out, float x) {
  if (!append_float_quickly(out, x)) append_general(out, static_cast<double>(x), 9);
}

void append_double(std::string& out, double x) { append_general(out, x, 17); }

}  // namespace t3di
