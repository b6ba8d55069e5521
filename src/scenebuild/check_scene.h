// Whole-scene checks: what only the complete scene can show. Every part,
// bone, matrix frame and light part that a record names must exist, and the
// counts must fit the fields of the file.
#pragma once

#include <string>

#include "scenebuild/scene.h"

namespace t3di {

// The most parts a level of detail may hold (a part index is a byte).
inline constexpr size_t kMaxLodParts = 255;

// User points whose name begins with "sitex" are seats; the game reads at
// most this many.
inline constexpr size_t kMaxSitexSeats = 8;

// True for a seat's name: at least 5 bytes, beginning with "sitex" in any
// ASCII case.
bool is_sitex_seat(const std::string& name);

// The game's item-effect attach scan reads only this many user points.
inline constexpr size_t kAttachScanUserPoints = 16;

// Runs the whole-scene checks in order and appends each failure to
// context.diagnostics as "<file>: <message>" (no line number). Levels of
// detail and collision sections are numbered from 0 in the messages. Then
// prints the notes that do not fail the build: more than 16 user points,
// weighted bone slots outside their strip's bone table, skipped collinear
// collision faces.
void check_scene(BuildContext& context, const Scene& scene);

}  // namespace t3di
