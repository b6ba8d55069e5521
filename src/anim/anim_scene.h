// `anim scene`: writes a loaded table with its clips, or one clip, as t3a
// text that `anim build` turns back into the same files. Clips the text
// cannot carry are left out; rows lose the variants not written, and a row
// left with none is dropped. A row whose key, or a variant that, the table
// writer cannot write is dropped too, and a single clip whose file name is
// not a bare name is written under a bare one. Every such loss or change is
// a note, written into the text as a comment and printed after a successful
// write.
#pragma once

#include <string>

#include "anim/clip_text.h"

namespace t3di {

// The whole t3a text of a loaded set: the header, the `adm` and `row`
// records of a table, then every clip that passes lint_clip, with the notes.
// `input_path` is the path as the command line gave it.
void write_clip_set_text(ClipText& out, const ClipSet& set, const std::string& input_path);

// The whole command: 0 on success, 1 when the input does not load or the
// output cannot be written.
int anim_scene(const std::string& in_path, const std::string& out_path);

}  // namespace t3di
