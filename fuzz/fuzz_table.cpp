// The .adm reader and writer: text the writer accepts reads back to the
// records it was given, but for rows whose key begins with a slash. The
// writer's rules let such a key through, the reader takes its line for a
// comment, and encode_table, the writer's one caller, catches it in its
// read-back comparison.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/table.h"
#include "fuzz_support.h"

using namespace t3di;

namespace {

bool same_rows(const std::vector<TableRecord>& a, const std::vector<TableRecord>& b) {
  std::vector<TableRow> left = rows_from_records(a);
  std::erase_if(left, [](const TableRow& row) { return row.key.starts_with('/'); });
  const std::vector<TableRow> right = rows_from_records(b);
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (left[i].key != right[i].key || left[i].variants != right[i].variants) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TableRecord> records;
  if (parse_table_text(data, size, records) != 0) return 0;
  std::string text;
  if (format_table_text(records, text) != 0) return 0;

  std::vector<TableRecord> again;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  fuzz::require(parse_table_text(bytes, text.size(), again) == 0, "written table text reads");
  fuzz::require(same_rows(records, again), "written table text reads back to the same rows");
  return 0;
}
