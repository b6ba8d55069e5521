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

void append_float(std::string& out, float x) { append_general(out, static_cast<double>(x), 9); }

void append_double(std::string& out, double x) { append_general(out, x, 17); }

}  // namespace t3di
