// Writing .adm text, and the checks a table passes before it is written.

#include <new>

#include "anim/table.h"

namespace t3di {

namespace {

// Checks rows, copies them into fixed-size records, formats those as text and parses the text
// again, handing it over only if every key and variant comes back unchanged. The row checks must
// run before the copying, which cuts long names at 63 bytes and indexes a fixed array of variants.
// The formatter tests each record itself too, since it can be called directly with records that
// skipped the row checks.
constexpr size_t kShortestKey = 6;

// The field's length when it holds a NUL within its 64 bytes, else -1.
long terminated_length(const char (&field)[kTableNameField]) {
  for (size_t i = 0; i < kTableNameField; ++i)
    if (field[i] == '\0') return static_cast<long>(i);
  return -1;
}

// Covers CR and LF, which as a pair would split the row, and NUL, which would cut it short.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool key_is_writable(const char (&field)[kTableNameField]) {
  const long length = terminated_length(field);
  // The cast keeps the comparison signed, so the -1 of an unterminated field counts as too short
  // instead of becoming a huge unsigned value.
  if (length < static_cast<long>(kShortestKey)) return false;
  for (long i = 0; i < length; ++i) {
    const char c = field[i];
    // Keys are written without quotes, so any byte that ends a plain token would split the key on
    // reading.
    if (is_control(c) || c == ' ' || c == '\t' || c == ',' || c == '"' || c == ';') return false;
    // A single slash inside a key is plain text, but two in a row start a comment: walk/a passes,
    // walk//a does not.
    if (c == '/' && i + 1 < length && field[i + 1] == '/') return false;
  }
  return true;
}

// Variants are written in quotes, so inner spaces, commas and semicolons are allowed; only a quote
// or a control byte is refused within.
bool variant_is_writable(const char (&field)[kTableNameField]) {
  const long length = terminated_length(field);
  if (length <= 0) return false;
  for (long i = 0; i < length; ++i)
    if (is_control(field[i]) || field[i] == '"') return false;
  const char first = field[0], last = field[length - 1];
  // The reader trims blanks at both ends and stops taking variants at a leading slash, so neither
  // would read back.
  if (first == '\t' || first == ' ' || first == '/') return false;
  return last != ' ' && last != '\t';
}

bool rows_read_back(const std::vector<TableRow>& rows, const std::string& text, std::string& message) {
  std::vector<TableRecord> records;
  if (parse_table_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), records) != 0) {
    message = "the table does not read back";
    return false;
  }
  // Compared first, because the loop below indexes both lists by the same row number.
  if (records.size() != rows.size()) {
    message = "the table does not read back as written";
    return false;
  }
  const std::vector<TableRow> read = rows_from_records(records);
  for (size_t r = 0; r < rows.size(); ++r) {
    if (read[r].key != rows[r].key || read[r].variants != rows[r].variants) {
      message = "row '" + rows[r].key + "' does not read back as written";
      return false;
    }
  }
  return true;
}

bool check_rows(const std::vector<TableRow>& rows, std::string& message) {
  // Also empty when the last reset row's final variant is an empty string.
  if (find_reset_clip_name(rows).empty()) {
    message =
        "the table has no reset row (a key naming slot 0, as `anim_reset` does): every clip of a table binds to "
        "its clip, and the game cannot load a table without one";
    return false;
  }
  for (const TableRow& row : rows) {
    if (row.key.size() > kTableNameField - 1) {
      message = "row key '" + row.key + "' is too long";
      return false;
    }
    if (row.variants.size() > kTableMaxVariants) {
      message = "row '" + row.key + "' holds over " + std::to_string(kTableMaxVariants) + " variants";
      return false;
    }
    for (const std::string& variant : row.variants) {
      if (variant.size() > kTableNameField - 1) {
        message = "row '" + row.key + "' names a clip that is too long";
        return false;
      }
      // Checked without the suffix, so that ..bad, which strips to a single dot, is refused.
      if (!is_bare_file_name(strip_bad_suffix(variant))) {
        message = "row '" + row.key + "' names '" + variant + "', which is not a bare file name";
        return false;
      }
    }
  }
  return true;
}

void copy_field(char (&field)[kTableNameField], const std::string& text) {
  // Callers have checked the length; a NUL inside the text ends the field
  // early, which the read-back comparison then reports.
  text.copy(field, kTableNameField - 1);
  field[text.size() < kTableNameField ? text.size() : kTableNameField - 1] = '\0';
}

}  // namespace

int format_table_text(const std::vector<TableRecord>& records, std::string& text) {
  text.clear();
  try {
    // Built in a local string, so every early return leaves the caller's text empty. The opening
    // CR LF makes a blank line, which the reader skips.
    std::string out = "\r\n";
    for (size_t r = 0; r < records.size(); ++r) {
      const TableRecord& record = records[r];
      if (!key_is_writable(record.key)) return -1;
      if (record.variant_count < 1 || record.variant_count > kTableMaxVariants) return -1;
      // All variants are checked before any of the row is appended.
      for (uint64_t v = 0; v < record.variant_count; ++v)
        if (!variant_is_writable(record.variants[v])) return -1;
      out += field_text(record.key);
      out += "\t\t\t\t";
      for (uint64_t v = 0; v < record.variant_count; ++v) {
        if (v > 0) out += ' ';
        out += '"';
        out += field_text(record.variants[v]);
        out += '"';
      }
      if (r + 1 < records.size()) out += "\r\n";
    }
    out += "\r\n\r\n\r\n";
    // Appended as a char, since a string literal holding only a NUL would add nothing. The reader
    // cuts its last line there and finds no token.
    out += '\0';
    text = std::move(out);
  } catch (const std::bad_alloc&) {
    text.clear();
    return -1;
  }
  return 0;
}

bool encode_table(const std::vector<TableRow>& rows, std::string& text, std::string& message) {
  text.clear();
  if (!check_rows(rows, message)) return false;
  std::vector<TableRecord> records(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    copy_field(records[r].key, rows[r].key);
    // Within the array's bound because check_rows has refused rows with over eight variants.
    records[r].variant_count = rows[r].variants.size();
    for (size_t v = 0; v < rows[r].variants.size(); ++v) copy_field(records[r].variants[v], rows[r].variants[v]);
  }
  std::string formatted;
  if (format_table_text(records, formatted) != 0) {
    message =
        "the table writer refused a row (a key of five characters or fewer, which names no slot, or not one "
        "plain token, no variants, or a variant it cannot quote)";
    return false;
  }
  // Catches what the earlier checks let through, such as a name with a NUL inside, which the field
  // copy shortens.
  if (!rows_read_back(rows, formatted, message)) return false;
  text = std::move(formatted);
  return true;
}

}  // namespace t3di
