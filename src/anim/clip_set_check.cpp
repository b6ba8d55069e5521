// The checks on a whole parsed clip set: every clip name becomes a file
// name, so it must be a bare one and unique without regard to ASCII case,
// and every row must name clips the set holds.

#include <unordered_map>
#include <unordered_set>

#include "anim/clip_set_text.h"

namespace t3di {

namespace {

std::string folded(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void check_clip_names(const SourceSet& set, Diagnostics& diagnostics) {
  for (const SourceClip& clip : set.clips)
    if (!is_bare_file_name(clip.name)) report_file(diagnostics, "clip '" + clip.name + "' is not a bare file name");
}

// Each clip that repeats an earlier clip's name, reported under the name of
// the first clip that carries it, in the order of those first clips. (One
// message per repeat rather than per pair keeps a text of many same-named
// clips from raising a number of messages that grows with its square.)
void check_duplicate_names(const SourceSet& set, Diagnostics& diagnostics) {
  std::unordered_map<std::string, size_t> count;
  for (const SourceClip& clip : set.clips) ++count[folded(clip.name)];
  std::unordered_set<std::string> reported;
  for (const SourceClip& clip : set.clips) {
    const std::string key = folded(clip.name);
    if (!reported.insert(key).second) continue;
    for (size_t k = 1; k < count[key]; ++k) report_file(diagnostics, "two clips are named '" + clip.name + "'");
  }
}

void check_rows(const SourceSet& set, Diagnostics& diagnostics) {
  std::unordered_set<std::string> names;
  for (const SourceClip& clip : set.clips) names.insert(folded(clip.name));
  for (const TableRow& row : set.rows) {
    for (const std::string& variant : row.variants) {
      const std::string name = strip_bad_suffix(variant);
      const std::string prefix = "row '" + row.key + "' names '" + variant + "', which ";
      if (!is_bare_file_name(name))
        report_file(diagnostics, prefix + "is not a bare file name");
      else if (names.count(folded(name)) == 0)
        report_file(diagnostics, prefix + "the set does not hold");
    }
  }
}

}  // namespace

void check_clip_set(const SourceSet& set, Diagnostics& diagnostics) {
  check_clip_names(set, diagnostics);
  check_duplicate_names(set, diagnostics);
  check_rows(set, diagnostics);
}

}  // namespace t3di
