// The animations of a glTF document back into a clip set.
//
// A file that `export` wrote from a table or clip (scene 0 carries
// extras["t3di"]["clips"]) gives back every clip record by record: header
// words, bone records, durations and events from the extras, rotation keys
// and translations from the animation accessors (keys the accessors could
// not hold as stored from the "exact_keys" entries), the table's rows and
// missing clips from the scene.
//
// Any other glTF file's animations are resampled into clips, with the
// mapping `export` uses run backwards (glTF axes are a clip's file axes; a
// joint's rotation is its key, its translation the clip's translation):
//
//   skeleton     the first skin's joints, or without a skin every node an
//                animation turns or moves (in node order); a joint whose
//                parent joint comes later in that list is moved after it,
//                since a clip lists parents first. A bone's parent is its
//                nearest ancestor that is a joint; the rest transforms of
//                the nodes in between (for a root, of all its ancestors)
//                are folded into its rotation and translation. Several roots
//                hang on an added bone "root" at the origin (a note), as a
//                clip has one root, bone 0. Node scale
//                is skipped with a note. Bone names are the node names cut
//                to 31 bytes, a double quote or control byte made '_'
//                (a note), "bone<i>" for none.
//   bone records position: the joint's rest translation; bind: the clip's
//                first key (as `anim build` makes it); length: the distance
//                to its first child joint, 0 for a leaf.
//   sampling     at fps from the animation's extras["t3di"]["fps"] (a whole
//                number 1 to 1000), else 30; frame k at time start + k/fps
//                over the animation's time range (the first to the last
//                key time of the channels it uses), the frame count rounded
//                to a whole frame within 1/1000 of one, else up, at least 1.
//                Samplers are evaluated as glTF says (LINEAR rotations by
//                slerp, STEP, CUBICSPLINE), clamped at their ends; a key
//                time on a frame gives its key as stored.
//   rotation keys  a key at frame 0 and at each frame a LINEAR key falls on
//                (for STEP also the frame before, which holds the earlier
//                value; CUBICSPLINE at every frame); each lasts until the
//                next (durations at most 65535 frames, cut by a sampled
//                key). A frame that slerp between its keys (or the last key
//                held) misses by more than 1e-5 radians gets keys at every
//                frame of its stretch. A joint no channel turns holds its
//                rest rotation in one key.
//   translations only when some joint's translation leaves its rest
//                translation (by more than 1e-6): then, as the clip format
//                stores them, every bone at every frame, the rest
//                translation where no channel moves it.
//   skipped      scale and morph-weight channels, channels on nodes that are
//                not joints, and channels whose sampler has no keys, times
//                that are not increasing finite numbers, a value count that
//                does not match the times or values that are not finite,
//                each with a note; an animation left without channels, or
//                whose joints x frames pass what is left of 2^21 samples
//                for the whole file (a bound on a hostile file's work), is
//                skipped with a note.
//   names, table  an animation named "<key>/<clip>" (as `export` names a
//                table's clips) goes to row <key> (when it is a slot key the
//                table can hold); any other to row "anim_<clip>". Clip names
//                are made bare file names: bytes a file name or table cannot
//                hold become '_', at most 63 bytes, no ".bad" ending, "clip"
//                for none, a second use of a name (ASCII case ignored) gets
//                "_2", "_3"...; each changed name is a note. Rows hold at most
//                8 variants. When no row fills the reset slot, a clip "rest"
//                of the rest pose (one frame) is added in row anim_reset, as
//                `anim build` needs one. The table is named after the input.
//   limits       an animation whose clip file would pass the loader's
//                500000 bytes is skipped with a note as soon as sampling
//                shows it (bone records, translations and keys counted so
//                far); a clip the text cannot carry otherwise is left out
//                with a note by the clip-set writer.
#pragma once

#include <string>
#include <vector>

#include "anim/clip_set.h"
#include "gltf/gltf_input.h"

namespace t3di {

// False when the file carries no clip extras.
bool import_exported_clips(const GltfInput& input, ClipSet& set);

// The animations of any glTF file, as above, into a table named
// `table_name`; notes for what was changed or skipped. False when no
// animation gives a clip.
bool import_foreign_clips(const GltfInput& input, const std::string& table_name, ClipSet& set,
                          std::vector<std::string>& notes);

}  // namespace t3di
