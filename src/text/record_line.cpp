#include "text/record_line.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace t3di {
namespace {

constexpr uint64_t quiet_nan_bits = 0x7FF8000000000000ull;
constexpr uint64_t negative_quiet_nan_bits = 0xFFF8000000000000ull;

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Stores a field into slot `count` of the line, reusing the string already
// there when the line was split before.
void put_field(FieldLine& line, size_t& count, const char* begin, size_t length) {
  if (count < line.fields.size()) {
    line.fields[count].assign(begin, length);
  } else {
    line.fields.emplace_back(begin, length);
  }
  ++count;
}

// True when every byte is a decimal digit, after an optional minus sign:
// the spellings std::from_chars reads exactly as strtoll does.
bool is_plain_decimal(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
  }
  return true;
}

// True when the field starts like a plain decimal real (a digit or a point,
// after an optional minus sign). Only these go to std::from_chars; infinity
// and NaN spellings, hexadecimal reals and a leading plus go to strtod.
bool starts_as_plain_real(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  return i < s.size() && (is_digit(s[i]) || s[i] == '.');
}

bool convert_int(const std::string& s, int64_t& out) {
  if (is_plain_decimal(s)) {
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && ptr == end;
  }
  size_t digits = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) digits = 1;
  if (digits == s.size()) return false;  // empty, or a sign alone
  int base = 10;
  if (s.size() - digits > 2 && s[digits] == '0' && (s[digits + 1] == 'x' || s[digits + 1] == 'X')) {
    base = 16;
  }
  errno = 0;
  char* stop = nullptr;
  long long value = std::strtoll(s.c_str(), &stop, base);
  if (stop != s.data() + s.size() || errno == ERANGE) return false;
  out = value;
  return true;
}

// Doubles hold the powers of ten up to 10^22 exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
constexpr uint64_t kLargestExactInteger = uint64_t{1} << 53;
constexpr int kMostDigits = 19;  // below 10^19, so the digits never overflow 64 bits
constexpr int kMostExponentDigits = 4;

// The quick reading of a plain decimal real that starts at `first`: an
// optional minus sign, digits with at most one point among them, and an
// optional exponent. True, with the value and `stop` at the byte after the
// number, when the number has at most 19 digits that form an integer m of
// at most 2^53 and an exponent e of at most 22 either way. Then the value is
// m times or divided by 10^e, both exact doubles, and the one correctly
// rounded operation gives the nearest double to the decimal value: the
// value std::from_chars gives when it reads the same bytes. False for any
// other number, which from_chars then reads itself.
bool quick_decimal(const char* first, const char* end, double& out, const char*& stop) {
  const char* p = first;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  // Digits are counted from where their runs start and end, which keeps the
  // loops short.
  uint64_t digits = 0;
  const char* const whole = p;
  for (; p != end && is_digit(*p); ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  int64_t digit_count = p - whole;
  int64_t exponent = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    for (; p != end && is_digit(*p); ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    exponent = fraction - p;
    digit_count -= exponent;
  }
  // The loops above may run past 19 digits; the count turns such a number
  // away before its wrapped value is used.
  if (digit_count == 0 || digit_count > kMostDigits) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative_exponent = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    int64_t value = 0;
    int count = 0;
    for (; p != end && is_digit(*p) && count < kMostExponentDigits; ++p, ++count) value = value * 10 + (*p - '0');
    if (count == 0) return false;
    exponent += negative_exponent ? -value : value;
  }
  if (digits > kLargestExactInteger || exponent < -kLargestExactPower || exponent > kLargestExactPower) return false;
  const double m = static_cast<double>(digits);
  const double value = exponent < 0 ? m / kExactPowersOfTen[-exponent] : m * kExactPowersOfTen[exponent];
  out = negative ? -value : value;
  stop = p;
  return true;
}

// std::from_chars's reading of a plain decimal real that fills [first,
// last) exactly; false when it stops early or the value is out of range.
bool read_plain_decimal(const char* first, const char* last, double& out) {
  const char* stop = nullptr;
  if (quick_decimal(first, last, out, stop) && stop == last) return true;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

// strtod's reading of the whole field, or false when it stops early.
bool convert_real(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  // A plain decimal is read as from_chars reads it, which is correctly
  // rounded like glibc's strtod; whenever that does not take the whole field
  // cleanly (overflow, underflow to zero, an exponent it rejects) strtod
  // decides instead.
  if (starts_as_plain_real(s) && read_plain_decimal(s.data(), end, out)) return true;
  char* stop = nullptr;
  double value = std::strtod(s.c_str(), &stop);
  if (stop != end) return false;
  out = value;
  return true;
}

}  // namespace

std::string_view cut_comment(std::string_view line) {
  bool in_quotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      in_quotes = !in_quotes;
    } else if (c == '#' && !in_quotes && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

void split_fields_into(FieldLine& line, std::string_view text, NonFinitePolicy policy) {
  line.cursor = 1;
  line.error.clear();
  line.non_finite = policy;
  size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    while (p != end && is_separator(*p)) ++p;
    if (p == end) break;
    if (*p == '"') {
      const char* open = p + 1;
      const char* close = static_cast<const char*>(std::memchr(open, '"', static_cast<size_t>(end - open)));
      if (close == nullptr) {
        line.error = no_closing_quote_message;
        break;
      }
      if (close + 1 != end && !is_separator(close[1])) {
        line.error = quote_runs_into_field_message;
        break;
      }
      put_field(line, count, open, static_cast<size_t>(close - open));
      p = close + 1;
    } else {
      const char* start = p;
      while (p != end && !is_separator(*p) && *p != '"') ++p;
      if (p != end && *p == '"') {
        line.error = quote_in_bare_field_message;
        break;
      }
      put_field(line, count, start, static_cast<size_t>(p - start));
    }
  }
  line.fields.resize(count);
}

FieldLine split_fields(std::string_view text, NonFinitePolicy policy) {
  FieldLine line;
  split_fields_into(line, text, policy);
  return line;
}

bool has_more(const FieldLine& line) { return line.cursor < line.fields.size(); }

bool read_text(FieldLine& line, std::string& out) {
  if (!has_more(line)) return false;
  out = line.fields[line.cursor];
  ++line.cursor;
  return true;
}

bool read_int(FieldLine& line, int64_t& out) {
  if (!has_more(line)) return false;
  int64_t value = 0;
  if (!convert_int(line.fields[line.cursor], value)) return false;
  out = value;
  ++line.cursor;
  return true;
}

bool read_int_in(FieldLine& line, int64_t lo, int64_t hi, int64_t& out) {
  if (!read_int(line, out)) return false;
  return lo <= out && out <= hi;
}

bool read_real(FieldLine& line, double& out) {
  if (!has_more(line)) return false;
  const std::string& s = line.fields[line.cursor];
  double value = 0;
  if (line.non_finite == NonFinitePolicy::accept && (s == "nan" || s == "-nan")) {
    value = std::bit_cast<double>(s[0] == '-' ? negative_quiet_nan_bits : quiet_nan_bits);
  } else {
    if (!convert_real(s, value)) return false;
    if (line.non_finite == NonFinitePolicy::reject && !std::isfinite(value)) return false;
  }
  out = value;
  ++line.cursor;
  return true;
}

namespace {

// Moves p past leading white space and `keyword`, which must be followed by
// white space; false when the line starts otherwise.
bool skip_keyword(const char*& p, const char* end, std::string_view keyword) {
  while (p != end && is_separator(*p)) ++p;
  if (static_cast<size_t>(end - p) <= keyword.size() || std::memcmp(p, keyword.data(), keyword.size()) != 0 ||
      !is_separator(p[keyword.size()]))
    return false;
  p += keyword.size();
  return true;
}

// True when only white space is left.
bool only_space_left(const char* p, const char* end) {
  while (p != end && is_separator(*p)) ++p;
  return p == end;
}

// Reads the plain count that starts at p (after white space) and moves p
// past it; false for anything else.
bool take_plain_count(const char*& p, const char* end, uint32_t& out) {
  while (p != end && is_separator(*p)) ++p;
  uint32_t value = 0;
  int digits = 0;
  for (; p != end && is_digit(*p); ++p, ++digits) {
    if (digits == 9) return false;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (digits == 0 || (p != end && !is_separator(*p))) return false;
  out = value;
  return true;
}

// Reads the plain real that starts at p (after white space) and moves p past
// it; false for anything else.
bool take_plain_real(const char*& p, const char* end, double& out) {
  while (p != end && is_separator(*p)) ++p;
  const char* start = p;
  // Most fields are read in one pass: the quick reading, when it ends where
  // the field ends.
  if (quick_decimal(start, end, out, p) && (p == end || is_separator(*p))) return true;
  p = start;
  while (p != end && !is_separator(*p)) ++p;
  // The same test and conversion as convert_real's quick path; a field it
  // does not take whole sends the line the general way.
  const size_t sign = (start != p && *start == '-') ? 1 : 0;
  if (start + sign == p || !(is_digit(start[sign]) || start[sign] == '.')) return false;
  return read_plain_decimal(start, p, out);
}

}  // namespace

bool read_plain_counts(std::string_view text, std::string_view keyword, size_t n, uint32_t* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (!skip_keyword(p, end, keyword)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!take_plain_count(p, end, out[i])) return false;
  }
  return only_space_left(p, end);
}

bool read_plain_record(std::string_view text, std::string_view keyword, size_t n, double* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (!skip_keyword(p, end, keyword)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!take_plain_real(p, end, out[i])) return false;
  }
  return only_space_left(p, end);
}

bool read_plain_fields(std::string_view text, std::string_view keyword, std::string_view kinds, double* reals,
                       uint32_t* counts) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (!skip_keyword(p, end, keyword)) return false;
  for (char kind : kinds) {
    const bool taken = kind == 'r' ? take_plain_real(p, end, *reals++) : take_plain_count(p, end, *counts++);
    if (!taken) return false;
  }
  return only_space_left(p, end);
}

bool read_reals(FieldLine& line, size_t n, double* out) {
  for (size_t i = 0; i < n; ++i) {
    if (!read_real(line, out[i])) return false;
  }
  return true;
}

}  // namespace t3di
