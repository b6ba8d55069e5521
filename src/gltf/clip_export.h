// A clip set (an .adm table with its clips, or one .bad clip) as a glTF
// document: a skeleton of joint nodes from the bones of the table's reset
// clip (or the first clip), and one animation per clip, or per row variant
// of a table, named "<slot key>/<clip name>".
//
// File axes of a clip are glTF axes: a clip's (b, c, a) storage of a text
// vector (a, b, c) with x forward, y left, z up is (left, up, forward). So
// bone positions, bind rotations, keys and translations go over unchanged.
// Key times are the start frames of the keys (the sum of the durations
// before them) over fps; translations have one sample per frame slot.
//
// The exact clip values (header words, bone records, durations, events) go
// into the extras of scene 0 and of each animation; see the README.
#pragma once

#include "anim/clip_set.h"
#include "gltf/gltf_document.h"

namespace t3di {

void export_clip_set(const ClipSet& set, GltfDocument& doc);

}  // namespace t3di
