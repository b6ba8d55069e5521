// Writing loaded clips as t3a text (see clip_set_text.h for the grammar),
// so that `anim build` turns the text back into the same .bad bytes.
//
// A clip is written as:
//   clip NAME
//   version N                     only when the version is not 1
//   fps N / flags 0xN / frames F
//   per bone: bone PARENT PIVOT(3) LENGTH NAME, then bonepos when the pivot
//     does not give back the stored position bit for bit, then its keys
//     (" k A B C W [DURATION]") and, with flags bit 1, its translations
//     (" tr A B C")
//   per event: event VELOCITY(3) 0xTRIGGER BOTTOM TOP
// Pivots are absolute and in text axes, derived from the stored positions
// through the parents' bind rotations. Floats are written with "%.9g",
// pivots with "%.17g", so everything reads back to the same bits.
#pragma once

#include <string>
#include <vector>

#include "anim/clip_set.h"
#include "text/safe_write.h"

namespace t3di {

// The text being built, with the notes on what it could not carry.
struct ClipText {
  std::string text;
  // When set, a clip set's text goes to this file clip by clip as `text`
  // grows past a few megabytes; what is left in `text` at the end is the
  // caller's to append.
  SafeFile* sink = nullptr;
  std::vector<std::string> notes;  // in the order added
  size_t row_lines = 0;            // `row` lines written
  size_t clip_records = 0;         // `clip` records written
};

// Appends the comment line "# note: <note>" to the text and the note to the
// list. A line feed in the note becomes a space in the comment line, so the
// note cannot start a line of its own.
void add_note(ClipText& out, const std::string& note);

// The field that writes `name` (name_field). When the name loses a double
// quote or a line feed, the note saying so is added first, so it lands just
// before the line that will hold the name.
std::string name_text(ClipText& out, const std::string& name);

// Empty when the clip can be written as t3a text and built back; otherwise
// the reason it cannot. Besides the converter's checks this refuses a length,
// position, translation or event value that is not a finite number, which
// the text has no spelling for, and a clip whose rebuilt file would be larger
// than the game's loader takes (kClipSizeLimit).
std::string lint_clip(const LoadedClip& loaded);

// The partial source form of a clip used for bind rotations: its name,
// version 1, fps 30, flags 0, its frames; per bone the name, parent, length
// and, when the bone has keys, its first key alone in text axes.
SourceClip source_from_clip(const Clip& clip, const std::string& name);

// Appends the records of a clip that passed lint_clip. `rig` (or null)
// supplies the parents' bind rotations, as it will for `anim build`.
void write_clip_text(ClipText& out, const LoadedClip& loaded, const SourceClip* rig);
// The same, under the clip name `name` instead of the loaded clip's.
void write_clip_text(ClipText& out, const LoadedClip& loaded, const SourceClip* rig, const std::string& name);

}  // namespace t3di
