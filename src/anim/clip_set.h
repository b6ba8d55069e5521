// Loading what the anim commands read: an .adm table with the .bad clips its
// rows name (looked up beside the table), or a single .bad clip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim/clip.h"
#include "anim/table.h"

namespace t3di {

struct LoadedClip {
  std::string name;  // the variant less ".bad", or a single clip's file stem
  std::string path;  // the file read (a single clip: the path as given)
  std::vector<uint8_t> bytes;
  Clip clip;
};

struct MissingClip {
  std::string name;  // the variant as the row wrote it
  std::string reason;
};

struct ClipSet {
  std::string table_name;  // e.g. soldier.adm; empty for a single clip
  std::string table_path;  // as given; empty for a single clip
  std::vector<TableRow> rows;
  std::vector<LoadedClip> clips;     // in the order their names first occur
  std::vector<MissingClip> missing;  // in the same order
};

// Loads a table (any extension but .bad, ASCII case ignored) or one clip.
// Clips a table names that are absent, unreadable or malformed are listed as
// missing; only an unusable input, or a row naming something other than a
// bare file name, fails the load. On failure the set holds no clips.
bool load_clip_set(const std::string& path, ClipSet& set, std::string& message);

// Releases every clip and empties the clip list.
void clear_clip_set(ClipSet& set);

// The path of `name` in `directory`: the exact name when anything exists
// under it, else the first directory entry equal to it with ASCII case
// ignored; empty when there is none.
std::string find_beside(const std::string& directory, const std::string& name);

// Reads a whole file; false when it does not open, is not a file, or fewer
// bytes arrive than its size.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace t3di
