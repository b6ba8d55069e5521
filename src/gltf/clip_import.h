// The animations of a glTF document back into a clip set.
//
// A file that `export` wrote from a table or clip (scene 0 carries
// extras["t3di"]["clips"]) gives back every clip record by record: header
// words, bone records, durations and events from the extras, rotation keys
// and translations from the animation accessors (keys the accessors could
// not hold as stored from the "exact_keys" entries), the table's rows and
// missing clips from the scene.
#pragma once

#include <string>

#include "anim/clip_set.h"
#include "gltf/gltf_input.h"

namespace t3di {

// False when the file carries no clip extras.
bool import_exported_clips(const GltfInput& input, ClipSet& set);

}  // namespace t3di
