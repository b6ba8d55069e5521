// Name rules shared by the table, clip-set loading and the commands.

#include "anim/table.h"

namespace t3di {

namespace {

// Settles which clip a table names as its reset clip and which names may serve as bare file names.
// The suffix and reset-key tests share one equality function that folds only A to Z, so no locale
// changes an answer.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ignoring_case(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  return equals_ignoring_case(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

bool equals_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

bool is_reset_key(const std::string& key) { return key.size() == 10 && ends_with_ignoring_case(key, "reset"); }

std::string find_reset_clip_name(const std::vector<TableRow>& rows) {
  std::string name;
  // The loop runs to the end, so a later qualifying row overwrites an earlier one.
  for (const TableRow& row : rows)
    if (is_reset_key(row.key) && !row.variants.empty()) name = strip_bad_suffix(row.variants.back());
  return name;
}

std::string strip_bad_suffix(const std::string& name) {
  if (name.size() > 4 && ends_with_ignoring_case(name, ".bad")) return name.substr(0, name.size() - 4);
  return name;
}

bool is_bare_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and be refused here without the
    // cast.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    switch (c) {
      case '/': case '\\': case ':': case '|': case '*': case '?': case '<': case '>': case '"':
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace t3di
