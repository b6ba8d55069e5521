// Reading .adm text into fixed-size row records.

#include <new>
#include <string_view>

#include "anim/table.h"

namespace t3di {

namespace {

// Turns table text into fixed-size records and records into string rows. The parser cuts the text
// at CR LF pairs and passes each piece through tokenizing, trimming and length limits, adding a
// record only when a usable key and at least one variant remain. Tokens are views into the
// caller's buffer, so nothing is copied until a field is filled.
constexpr size_t kLookedAtBytes = 1000;
constexpr size_t kMaxTokens = 30;
constexpr size_t kMaxFieldLength = kTableNameField - 1;
constexpr size_t kShortestKey = 6;

// Wider than the separators of split_tokens: a lone CR or LF does not split a token, but is
// trimmed from its ends.
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
  return s;
}

void copy_field(char (&field)[kTableNameField], std::string_view text) {
  // The cap of 63 leaves room for the NUL, which string_view::copy does not write.
  const size_t length = text.size() < kMaxFieldLength ? text.size() : kMaxFieldLength;
  text.copy(field, length);
  field[length] = '\0';
}

bool ends_plain_token(std::string_view line, size_t pos) {
  const char c = line[pos];
  // The quote is in this list so that a"b c" gives two tokens, a and b c.
  if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '"') return true;
  return c == '/' && pos + 1 < line.size() && line[pos + 1] == '/';
}

// Splits the looked-at part of one line into at most 30 tokens.
std::vector<std::string_view> split_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  while (pos < line.size() && tokens.size() < kMaxTokens) {
    const char c = line[pos];
    if (c == ' ' || c == '\t' || c == ',') {
      ++pos;
    } else if (c == ';' || (c == '/' && pos + 1 < line.size() && line[pos + 1] == '/')) {
      break;  // a comment ends the line
    } else if (c == '"') {
      const size_t close = line.find('"', pos + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close;
      // An empty pair has its closing quote at pos + 1 and adds nothing, so callers can call
      // front() on every token.
      if (end > pos + 1) tokens.push_back(line.substr(pos + 1, end - pos - 1));
      // With no closing quote, end is the line size, so pos passes it and the loop stops.
      pos = end + 1;
    } else {
      const size_t start = pos;
      while (pos < line.size() && !ends_plain_token(line, pos)) ++pos;
      // Never empty: the branches above took every byte that could end a token at its start, so
      // pos has moved at least once.
      tokens.push_back(line.substr(start, pos - start));
    }
  }
  return tokens;
}

// Adds the record of one line, unless the line is ignored or dropped.
void read_line(std::string_view line, std::vector<TableRecord>& records) {
  // A NUL ends the text of a line, as it ends the C strings of the fields.
  line = line.substr(0, line.find('\0'));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // Cut after the leading blanks are gone, so they do not use up the 1000 bytes.
  line = line.substr(0, kLookedAtBytes);

  const std::vector<std::string_view> tokens = split_tokens(line);
  if (tokens.empty() || tokens[0].front() == '/') return;
  const std::string_view key = trimmed(tokens[0]).substr(0, kMaxFieldLength);
  // Measured after trimming: a quoted key of two letters and four spaces counts as 2 and drops the
  // line.
  if (key.size() < kShortestKey) return;

  TableRecord record;
  copy_field(record.key, key);
  // Stopping at eight variants also keeps the index into record.variants within its array.
  for (size_t t = 1; t < tokens.size() && record.variant_count < kTableMaxVariants; ++t) {
    if (tokens[t].front() == '/') break;
    const std::string_view variant = trimmed(tokens[t]);
    if (variant.empty()) continue;
    copy_field(record.variants[record.variant_count++], variant);
  }
  if (record.variant_count > 0) records.push_back(record);
}

}  // namespace

int parse_table_text(const uint8_t* bytes, size_t size, std::vector<TableRecord>& records) {
  records.clear();
  if (bytes == nullptr || size == 0) return -1;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  try {
    size_t pos = 0;
    while (pos < size) {
      const size_t end = text.find("\r\n", pos);
      // A last line without CR LF is read whole.
      const size_t line_end = end == std::string_view::npos ? size : end;
      read_line(text.substr(pos, line_end - pos), records);
      // Skips both bytes of the pair; a text ending in CR LF leaves pos at size, so no extra line
      // is read.
      pos = end == std::string_view::npos ? size : end + 2;
    }
  } catch (const std::bad_alloc&) {
    // Rows read before memory ran out are dropped, so a failure never leaves a partial table.
    records.clear();
    return -1;
  }
  return 0;
}

std::string field_text(const char (&field)[kTableNameField]) {
  size_t length = 0;
  while (length < kTableNameField && field[length] != '\0') ++length;
  return std::string(field, length);
}

std::vector<TableRow> rows_from_records(const std::vector<TableRecord>& records) {
  std::vector<TableRow> rows;
  rows.reserve(records.size());
  for (const TableRecord& record : records) {
    TableRow row;
    row.key = field_text(record.key);
    // Records can also come from callers that filled them by hand, so the count is held to the
    // array's size.
    const uint64_t count = record.variant_count < kTableMaxVariants ? record.variant_count : kTableMaxVariants;
    for (uint64_t v = 0; v < count; ++v) row.variants.push_back(field_text(record.variants[v]));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace t3di
