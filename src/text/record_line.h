// Record lines: the shared line handling of the two text formats (t3d scenes
// and t3a clip sets). A line is one record: a keyword, then fields separated
// by white space. This file cuts comments, splits a line into fields (with
// double-quoted names) and reads typed fields one after another.
//
// Splitting rules:
//   - Separators are exactly tab, vertical tab, form feed, carriage return
//     and space. Line feed is not one; bytes 128 and above are ordinary field
//     bytes, so UTF-8 names pass through unchanged.
//   - A field that opens with '"' runs to the next '"'; it may be empty and
//     may hold separators and '#'. The closing quote must be followed by a
//     separator or the end of the line.
//   - A bare field may not hold '"'.
// On a splitting error, `error` holds the message and the fields found so far
// stay; the caller reports the error against the line and ignores the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace t3di {

// How real-number reads treat NaN and infinities: t3d scenes accept them,
// t3a clip sets reject them.
enum class NonFinitePolicy { accept, reject };

// One split line with a read cursor.
struct FieldLine {
  std::vector<std::string> fields;  // fields[0] is the keyword
  size_t cursor = 1;                // the next field to read; starts after the keyword
  std::string error;                // empty, or the splitting error message
  NonFinitePolicy non_finite = NonFinitePolicy::accept;
};

// The splitting error messages.
inline constexpr const char* no_closing_quote_message = "a quoted name has no closing '\"'";
inline constexpr const char* quote_runs_into_field_message = "a quoted name runs into the next field";
inline constexpr const char* quote_in_bare_field_message =
    "a '\"' inside a bare field (quote the whole name; a name cannot hold '\"')";

// The line up to its comment. A comment starts at a '#' outside double
// quotes that is the first byte of the line or follows a space or a tab;
// white space before it stays (the splitter drops it).
std::string_view cut_comment(std::string_view line);

// Splits comment-free text into fields; cursor 1, non_finite = policy.
FieldLine split_fields(std::string_view text, NonFinitePolicy policy);

// The same into an existing FieldLine, reusing its storage: a parser that
// splits millions of lines keeps one FieldLine and allocates almost nothing.
void split_fields_into(FieldLine& line, std::string_view text, NonFinitePolicy policy);

// Typed reads. Each reads the field at the cursor and, on success, stores
// the value and advances the cursor by one. read_text, read_int and
// read_real leave the cursor unchanged on failure. read_int_in advances
// before it checks the range, so a value out of range leaves the cursor past
// the field. Reads print nothing: the grammar that calls them reports.

// True while a field is left to read.
bool has_more(const FieldLine& line);

// Any field, an empty quoted one included.
bool read_text(FieldLine& line, std::string& out);

// A whole signed 64-bit integer: optional sign, then decimal digits, or 0x /
// 0X and hexadecimal digits. No octal: 010 is ten. Fails on anything left
// over and on values beyond the 64-bit range.
bool read_int(FieldLine& line, int64_t& out);

// read_int, then lo <= value <= hi (both inclusive).
bool read_int_in(FieldLine& line, int64_t lo, int64_t hi, int64_t& out);

// A real number as the C library's string-to-double conversion reads it
// (hexadecimal reals and any spelling of inf and nan included), taken whole.
// Under `accept`, exactly "nan" and "-nan" give the quiet NaN with the sign
// bit clear and set, so a NaN's sign survives a round trip through text.
// Under `reject`, a NaN or an infinity (also from overflow) fails.
bool read_real(FieldLine& line, double& out);

// n successive read_real calls. On a failure the cursor stays at the failing
// field and the values before it are stored.
bool read_reals(FieldLine& line, size_t n, double* out);

// The quick way through the commonest lines of big files: true when `text`
// is exactly `keyword` and `n` plain decimal reals (an optional minus sign,
// then digits, a point and an exponent as std::from_chars reads them whole),
// separated by white space, with nothing else: no quote, comment or further
// field. The values are those that splitting the line and reading its reals
// gives, under either non-finite policy. For any other line it returns false
// and the caller takes the general way, which reports what is wrong.
bool read_plain_record(std::string_view text, std::string_view keyword, size_t n, double* out);

// The same for `keyword` and `n` plain counts: fields of one to nine decimal
// digits, which read_int reads as these values.
bool read_plain_counts(std::string_view text, std::string_view keyword, size_t n, uint32_t* out);

// The same for a line whose fields after `keyword` have the kinds listed in
// `kinds`, in order: 'r' a plain decimal real as read_plain_record takes it,
// stored into the next entry of `reals`; 'c' a plain count as
// read_plain_counts takes it, stored into the next entry of `counts`.
bool read_plain_fields(std::string_view text, std::string_view keyword, std::string_view kinds, double* reals,
                       uint32_t* counts);

}  // namespace t3di
