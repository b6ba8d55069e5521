// `anim info`: prints a table with its clips, or one clip. Mode 0 gives a
// summary per clip, 1 adds a line per bone, 2 adds every key and event.
#pragma once

#include <cstdint>
#include <string>

#include "anim/clip_set.h"

namespace t3di {

// One table row as the listing shows it: the key padded to 40 columns, then
// the variants in ring order (last first), or in row order for a reset row.
std::string format_row(const TableRow& row);

// " loop", " translations", " bit3" and " other" for the bits set.
std::string flag_words(uint32_t flags);

// Prints the report of one clip to standard output.
void print_clip(const LoadedClip& loaded, int mode);

}  // namespace t3di
