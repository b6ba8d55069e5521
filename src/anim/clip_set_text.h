// The t3a clip-set text: the editable form of an animation table and the
// clips it binds. `anim build` parses it into a SourceSet; `anim scene`
// writes it.
//
// One record a line, a keyword first; comments start with '#'; names with
// white space are double-quoted. Reals are decimal or hexadecimal, never nan
// or inf; integers are decimal or 0x-prefixed hexadecimal. The first line
// with any field must be the header `t3a 1`.
//
//   adm NAME                      the table's file name (soldier.adm)
//   row KEY CLIP...               a table row: a slot key and its clips
//   clip NAME                     starts a clip: version 1, fps 30, flags 0,
//                                 frames 0; NAME is its file name less .bad
//   version N | fps N | frames N | flags N     0 to 0xffffffff each
//   bone PARENT PA PB PC LENGTH NAME
//                                 a bone: parent index (-1 for none), its
//                                 absolute pivot, its length
//   k A B C W [DURATION]          a rotation key of the latest bone;
//                                 DURATION 1 to 65535 frames
//   tr A B C                      the latest bone's translation for the next
//                                 frame slot
//   bonepos X Y Z                 the latest bone's stored position, in file
//                                 axes, taken over instead of the pivot's
//   event VA VB VC TRIGGER BOTTOM TOP
//                                 the clip's event for the next frame slot
//
// Vectors and quaternions are in text axes: a b c is stored as b c a, and
// a b c w as b c a w. A bone states a duration on all its keys or on none;
// frames + 1 keys that all last one frame count as keys without durations.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "anim/clip.h"
#include "anim/table.h"
#include "text/diagnostics.h"

namespace t3di {

struct SourceSet {
  std::string table_name;          // from `adm`; empty when the text has none
  std::vector<TableRow> rows;      // from `row`, in file order
  std::vector<SourceClip> clips;   // from `clip`, in file order
  std::vector<int32_t> clip_lines;  // the line of each `clip` record
};

// Reads t3a text line by line into a set. Every problem becomes a message in
// `diagnostics` (whose file_name is the path as given); only a bad header
// stops the reading.
SourceSet parse_clip_set_text(std::istream& in, Diagnostics& diagnostics);

// The checks on a whole parsed set: clip names that are not bare file names,
// two clips with one name (ASCII case ignored), and rows naming a clip the
// set does not hold or a name that is not a bare file name.
void check_clip_set(const SourceSet& set, Diagnostics& diagnostics);

}  // namespace t3di
