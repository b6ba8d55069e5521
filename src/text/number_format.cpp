#include "text/number_format.h"

#include <algorithm>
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

// Powers of ten as doubles, 10^-46 to 10^55: kPowersOfTen[k + 46] is the
// nearest double to 10^k (exact for 0 <= k <= 22).
constexpr double kPowersOfTen[] = {
    1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32,
    1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,
    1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,
    1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,
    1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,  1e52,  1e53,  1e54,  1e55};
constexpr int kLowestPower = -46;

double power_of_ten(int k) { return kPowersOfTen[k - kLowestPower]; }

void store_word(char* at, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(at, &word, 8);
}

// "00" to "99": two digits a lookup.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

uint64_t digit_pair(uint64_t pair) {
  uint16_t text;
  std::memcpy(&text, kDigitPairs + 2 * pair, 2);
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap16(text);
  return text;
}

// The digits of a nine-digit value: the first, and the other eight as one
// word of text, the second digit in the lowest byte. The value times
// 2^57 / 10^8 (rounded up) holds the first digit above bit 57 and the rest
// as a binary fraction below it; each multiplication of the fraction by 100
// lifts the next two digits above bit 57 (exact for every value from 10^8
// to 10^9 - 1, checked exhaustively).
struct NineDigits {
  char first;
  uint64_t rest;
};

NineDigits nine_digits(uint32_t value) {
  constexpr uint64_t kFraction = (uint64_t{1} << 57) - 1;
  uint64_t t = value * uint64_t{1441151881};
  const char first = static_cast<char>('0' + (t >> 57));
  uint64_t rest = 0;
  for (int pair = 0; pair < 4; ++pair) {
    t = (t & kFraction) * 100;
    rest |= digit_pair(t >> 57) << (16 * pair);
  }
  return {first, rest};
}

// "%.9g" of a float, the spelling written most, the quick way, into `at`,
// which has room for kFloatRoom bytes (bytes past the returned end may be
// overwritten). The decimal exponent e is the binary one's floor(log10) or
// one more; the value times 10^(8 - e) then has nine integer digits. A float
// has 24 significant bits, so that product in double arithmetic, taken in
// fixed point with 20 fraction bits, is within 2e-6 of the exact value, and
// rounding it gives printf's nine digits unless it lies within 1e-5 of a
// half-way point; then (and for zero, subnormals, NaN and the infinities)
// nullptr is returned and the precise conversion decides. The work is one
// short chain of dependent steps with few branches on the data: the values
// of a model mix signs and exponents at random.
char* put_float_quickly(char* at, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0 || biased == 0xFF) return nullptr;  // zero, subnormals, NaN, infinity
  const double x = std::fabs(static_cast<double>(value));
  // 78913 / 2^18 is just above log10(2); the shift rounds toward minus
  // infinity, so the guess is floor(log10(2^binary)), -38 to 38. Both
  // candidates are scaled at once and the comparison picks one.
  constexpr double kFixedPoint = 1048576.0;  // 2^20
  const int guess = ((biased - 127) * 78913) >> 18;
  const auto at_guess = static_cast<uint64_t>(x * (power_of_ten(8 - guess) * kFixedPoint));
  const auto above_guess = static_cast<uint64_t>(x * (power_of_ten(7 - guess) * kFixedPoint));
  const bool above = x >= power_of_ten(guess + 1);
  const int exponent = guess + (above ? 1 : 0);
  const uint64_t fixed = above ? above_guess : at_guess;
  constexpr uint64_t kLow = uint64_t{100000000} << 20, kHigh = uint64_t{1000000000} << 20;
  if (fixed < kLow || fixed >= kHigh) return nullptr;  // a power of ten not exact enough
  constexpr uint64_t kHalf = uint64_t{1} << 19, kWindow = 11;  // 11 / 2^20 > 1e-5
  if ((fixed & ((kHalf << 1) - 1)) - (kHalf - kWindow) <= 2 * kWindow) return nullptr;
  const auto rounded = static_cast<uint32_t>((fixed + kHalf) >> 20);
  if (rounded == 1000000000u) return nullptr;  // rounds up to the next power of ten

  const NineDigits digits = nine_digits(rounded);
  // %g drops trailing zeros: the digits kept after the first reach up to
  // the highest byte of the rest that is not '0'.
  const int kept = (71 - std::countl_zero(digits.rest ^ 0x3030303030303030ull)) / 8;

  at[0] = '-';
  at += bits >> 31;
  if (exponent >= 0 && exponent < 9) {
    // The first e + 1 digits, then the point and the rest, if any.
    at[0] = digits.first;
    store_word(at + 1, digits.rest);
    at[exponent + 1] = '.';
    // Two shifts: a shift by all 64 bits (e = 8) is undefined.
    store_word(at + exponent + 2, (digits.rest >> (4 * exponent)) >> (4 * exponent));
    return at + (kept > exponent ? kept + 2 : exponent + 1);
  }
  if (exponent < 0 && exponent >= -4) {
    // "0." and -e - 1 zeros before the digits.
    store_word(at, 0x3030303030302E30ull);  // "0.000000"
    char* first = at + 1 - exponent;
    first[0] = digits.first;
    store_word(first + 1, digits.rest);
    return first + 1 + kept;
  }
  // d[.ddd]e+XX
  at[0] = digits.first;
  at[1] = '.';
  store_word(at + 2, digits.rest);
  at += kept > 0 ? kept + 2 : 1;
  at[0] = 'e';
  at[1] = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  std::memcpy(at + 2, kDigitPairs + 2 * magnitude, 2);
  return at + 4;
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

char* put_float(char* at, float x) {
  if (char* end = put_float_quickly(at, x)) return end;
  const double wide = static_cast<double>(x);
  if (const char* spelling = non_finite_spelling(wide)) {
    const size_t length = std::strlen(spelling);
    std::memcpy(at, spelling, length);
    return at + length;
  }
  char* end = std::to_chars(at, at + kFloatRoom, wide, std::chars_format::general, 9).ptr;
  if (is_negative_zero_text(at, static_cast<size_t>(end - at))) {
    at[0] = '0';
    return at + 1;
  }
  return end;
}

void append_float(std::string& out, float x) {
  // The text is stored straight into the string's room: reading it back
  // from a staging buffer would wait on the word stores.
  const size_t size = out.size();
  out.resize(size + kFloatRoom);
  char* end = put_float(out.data() + size, x);
  out.resize(static_cast<size_t>(end - out.data()));
}

void append_double(std::string& out, double x) { append_general(out, x, 17); }

}  // namespace t3di
