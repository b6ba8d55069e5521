// The .adm table: the text file whose rows bind animation slot keys to the
// .bad clips lying beside it.
//
// Text format:
//   - Lines end with CR LF; only that pair ends a line.
//   - Leading spaces and tabs are skipped; at most 1000 bytes of the rest
//     are looked at.
//   - Outside double quotes, space, tab and comma separate tokens; a
//     semicolon or two slashes in a row end the line; a double quote starts a
//     quoted part and ends the token before it. Inside quotes every byte but
//     the double quote belongs to the token; the next quote ends it. An empty
//     pair of quotes yields no token. At most 30 tokens are taken.
//   - A line with no token, or whose first token begins with a slash, is
//     ignored.
//   - The first token is the key (trimmed, cut to 63 bytes); a key shorter
//     than 6 bytes names no slot and drops the line. The following tokens, up
//     to the first that begins with a slash, are the variants (trimmed, cut to
//     63 bytes, empty ones skipped, at most 8). A line without a variant is
//     dropped.
//
// As this tool writes it: CR LF; each row as its key, four tabs and its
// variants each in double quotes separated by single spaces, rows separated by
// CR LF; three CR LF pairs; one NUL byte, which is part of the file.
//
// The reset row is the last row whose key is 10 bytes long and ends in
// "reset" (ASCII case ignored) and that has a variant; its last variant, less
// ".bad", is the reset clip, whose skeleton every clip of the table binds to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace t3di {

constexpr size_t kTableNameField = 64;   // key and variant fields, NUL included
constexpr size_t kTableMaxVariants = 8;

// The fixed-size row of the reader and the writer.
struct TableRecord {
  char key[kTableNameField] = {};
  uint64_t variant_count = 0;
  char variants[kTableMaxVariants][kTableNameField] = {};
};

// A row as the rest of the tool holds it.
struct TableRow {
  std::string key;
  std::vector<std::string> variants;  // in row order, ".bad" kept as written
};

struct ClipTable {
  std::string name;  // empty when the table has none
  std::vector<TableRow> rows;
};

// Reads .adm text. Returns 0, or -1 when there are no bytes or memory runs
// out; malformed lines are skipped, so any other text reads as some rows.
int parse_table_text(const uint8_t* bytes, size_t size, std::vector<TableRecord>& records);

// Writes records as .adm text, its final NUL byte included. Returns 0, or
// -1 when a key or variant cannot be written so that it reads back.
int format_table_text(const std::vector<TableRecord>& records, std::string& text);

// Checks the rows (a reset row, field lengths, bare clip names), formats them
// and reads the text back. Returns true with the text, or false with an empty
// text and the message.
bool encode_table(const std::vector<TableRow>& rows, std::string& text, std::string& message);

// The reset clip's name, or empty when no row qualifies as the reset row.
std::string find_reset_clip_name(const std::vector<TableRow>& rows);

// True for a key of exactly 10 bytes ending in "reset", ASCII case ignored.
bool is_reset_key(const std::string& key);

// The name less a trailing ".bad" (any case) when it is longer than 4 bytes.
std::string strip_bad_suffix(const std::string& name);

// False for "", ".", "..", and names holding a byte below 0x20 or any of
// / \ : | * ? < > "; bytes from 0x80 up are allowed.
bool is_bare_file_name(const std::string& name);

// ASCII-only case-insensitive equality.
bool equals_ignoring_case(const std::string& a, const std::string& b);

// The text of a NUL-terminated record field (at most its 64 bytes).
std::string field_text(const char (&field)[kTableNameField]);

// The records as rows, in order.
std::vector<TableRow> rows_from_records(const std::vector<TableRecord>& records);

}  // namespace t3di
