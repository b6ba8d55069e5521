#include "text/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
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

// "%.9g" of a float, the spelling most often written, the quick way: the
// float's value as a double is spelt by the shortest round-trip form (fast),
// whose digits are rounded to nine. The shortest form lies within half a
// double step of the exact value, far closer than the nine-digit steps, so
// rounding it gives printf's digits unless it sits almost on a half-way point
// between two nine-digit values; then, and for anything unusual, false is
// returned and the precise conversion decides.
bool append_float_quickly(std::string& out, double x) {
  char shortest[40];
  auto [end, ec] = std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::scientific);
  if (ec != std::errc()) return false;
  // "[-]d[.ddd]e±XX": collect the digits and the exponent.
  const char* p = shortest;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[20];
  int count = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') {
      if (count == 17) return false;
      digits[count++] = *p;
    }
  if (p == end || digits[0] == '0') return false;  // zero is written by the caller's precise way
  int exponent = 0;
  if (std::from_chars(p + 1 + (p[1] == '+'), end, exponent).ec != std::errc()) return false;

  if (count > 9) {
    // The digits after the ninth as a fraction of a ninth-digit step.
    double tail = 0, scale = 1;
    for (int i = 9; i < count; ++i) {
      tail = tail * 10 + (digits[i] - '0');
      scale *= 10;
    }
    const double fraction = tail / scale;
    if (std::fabs(fraction - 0.5) < 1e-6) return false;
    count = 9;
    if (fraction > 0.5) {
      int i = 8;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i < 0) {
        digits[0] = '1';  // 9.99999999x rounds up to the next power of ten
        ++exponent;
      } else {
        ++digits[i];
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;  // %g drops trailing zeros

  char text[40];
  size_t n = 0;
  if (negative) text[n++] = '-';
  if (exponent < -4 || exponent >= 9) {
    text[n++] = digits[0];
    if (count > 1) {
      text[n++] = '.';
      for (int i = 1; i < count; ++i) text[n++] = digits[i];
    }
    text[n++] = 'e';
    text[n++] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) text[n++] = static_cast<char>('0' + magnitude / 100);
    text[n++] = static_cast<char>('0' + magnitude / 10 % 10);
    text[n++] = static_cast<char>('0' + magnitude % 10);
  } else if (exponent < 0) {
    text[n++] = '0';
    text[n++] = '.';
    for (int i = exponent + 1; i < 0; ++i) text[n++] = '0';
    for (int i = 0; i < count; ++i) text[n++] = digits[i];
  } else {
    for (int i = 0; i <= exponent; ++i) text[n++] = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      text[n++] = '.';
      for (int i = exponent + 1; i < count; ++i) text[n++] = digits[i];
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
  if (!append_float_quickly(out, static_cast<double>(x))) append_general(out, static_cast<double>(x), 9);
}

void append_double(std::string& out, double x) { append_general(out, x, 17); }

}  // namespace t3di
