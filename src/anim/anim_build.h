// `anim build`: turns a t3a clip set into game files. An out path ending in
// .bad takes a set of one clip and no row; any other out path is the .adm
// table, with every clip written beside it as <clip name>.bad. Every file is
// built and read back in memory before the first one is written.
#pragma once

#include <string>
#include <vector>

#include "anim/clip_set_text.h"

namespace t3di {

struct OutputFile {
  std::string path;
  std::string bytes;
};

struct BuiltClipSet {
  bool clip_mode = false;          // the out path ends in .bad
  std::vector<OutputFile> files;   // the clips in set order, then the table
  size_t clip_bytes = 0;           // the clip files' bytes (not the table's)
};

// The clip whose name equals the reset clip's name of the set's rows (ASCII
// case ignored): the rig whose bind pose every clip of the table binds to.
// Null when the rows have no reset row or no clip has that name.
const SourceClip* find_rig_clip(const SourceSet& set);

// Builds every output of a parsed and checked set in memory. On failure the
// message has been printed to standard error and false is returned.
bool build_clip_set(const SourceSet& set, const std::string& set_path, const std::string& out_path,
                    BuiltClipSet& built);

// The whole command: 0 on success, 1 on any failure.
int anim_build(const std::string& set_path, const std::string& out_path);

}  // namespace t3di
