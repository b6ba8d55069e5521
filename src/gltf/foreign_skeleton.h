// The skeleton of a glTF file without our extras, as the bones of a clip.
//
// The joints are the first skin's (without a skin, every node an animation
// turns or moves, in node order). A bone's parent is its nearest joint
// ancestor; the rest transforms of the nodes between (for a root, of all its
// ancestors) are folded into the bone's offset, and node scale is left out
// with a note. Bones keep the joints' order, except that a parent joint is
// placed before its children (the clip format lists a parent first); a cycle
// of parents in a hostile file is cut where the chain meets itself. A clip
// has one root, bone 0: several roots hang on an added bone "root" at the
// origin, with a note. Bone names are cut to 31 bytes, double quotes and
// control bytes made '_', with a note.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "gltf/sampler_track.h"

namespace t3di {

using Vector = std::array<double, 3>;

// A rotation and a translation: applied to a point p, rotation * p + translation.
struct Rigid {
  TrackValue rotation{0, 0, 0, 1};
  Vector translation{};
  bool identity = true;
};

// The Hamilton product a * b (b first, then a), quaternions (x, y, z, w).
TrackValue quaternion_product(const TrackValue& a, const TrackValue& b);

// a * b: b first, then a.
Rigid compose(const Rigid& a, const Rigid& b);

// Cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_bytes(const std::string& text, size_t limit);

struct Bone {
  int parent = -1;  // bone index
  Rigid offset;     // the nodes between the parent joint and the joint (for a root, all its ancestors)
  Rigid rest;       // offset * the joint's rest transform
  std::string name;
};

struct Skeleton {
  std::vector<Bone> bones;
  std::vector<int> bone_of_node;  // -1 for a node that is no joint
};

// The skeleton of the file's joints; empty when it has none. Notes name
// what was changed (names, scale, an added root).
Skeleton build_skeleton(const tinygltf::Model& gltf, std::vector<std::string>& notes);

}  // namespace t3di
