#include "compare/render_faces.h"

#include <cstring>
#include <utility>

namespace t3di {
namespace {

constexpr uint32_t kSkinnedMesh = 2;

// Vertices are compared byte for byte, which needs a record without padding.
static_assert(sizeof(RenderVertex) == 92, "a render vertex holds padding");

// Adds a bone's weight to the slot holding that bone, else to the first
// empty one; slots fill in order, so the filled ones come first.
void add_bone(ComparisonCorner* corner, int32_t bone, double weight) {
  for (int k = 0; k < 3; ++k) {
    if (corner->bones[k] != bone && corner->bones[k] != kNoBone) continue;
    corner->bones[k] = bone;
    corner->weights[k] += weight;
    return;
  }
}

// Puts the slots in ascending bone order (empty slots, kNoBone, last). The
// bones of filled slots differ, so the order is the one a sort after every
// addition gives.
void sort_bones(ComparisonCorner* corner) {
  auto order = [corner](int i, int j) {
    if (corner->bones[j] < corner->bones[i]) {
      std::swap(corner->bones[i], corner->bones[j]);
      std::swap(corner->weights[i], corner->weights[j]);
    }
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
}

}  // namespace

void make_render_corner(const Model& model, const Strip& strip, const RenderVertex& v, ComparisonCorner* c) {
  c->position = mission_vector(v.position);
  c->normal = mission_vector(v.normal);
  c->uv = {v.uv0[0], v.uv0[1], v.uv1[0], v.uv1[1]};
  c->tangent = mission_vector(v.tangent);
  c->bitangent = mission_vector(v.bitangent);
  c->has_tangent_frame = v.has_tangent_frame != 0;
  if (model.mesh_type != kSkinnedMesh) return;
  auto bone_of = [&strip](uint32_t slot) {
    return slot < strip.bone_count && slot < 16 ? static_cast<int32_t>(strip.bones[slot])
                                                : static_cast<int32_t>(256 + slot);
  };
  if (v.weights[0] == 0 && v.weights[1] == 0 && v.weights[2] == 0) {
    add_bone(c, bone_of(v.bone_slots[0]), 1.0);
  } else {
    for (int s = 0; s < 3; ++s)
      if (v.weights[s] != 0) add_bone(c, bone_of(v.bone_slots[s]), v.weights[s]);
    sort_bones(c);
  }
}

bool same_render_corners(const RenderFaces& x, size_t fx, const RenderFaces& y, size_t fy, int rotation) {
  const bool skinned = x.model->mesh_type == kSkinnedMesh;
  if (skinned != (y.model->mesh_type == kSkinnedMesh)) return false;
  if (skinned) {
    const Strip& a = x.level->strips[x.strip_of[fx]];
    const Strip& b = y.level->strips[y.strip_of[fy]];
    if (a.bone_count != b.bone_count || a.bones != b.bones) return false;
  }
  for (int j = 0; j < 3; ++j)
    if (std::memcmp(&x.level->vertices[x.vertex_of[fx][j]], &y.level->vertices[y.vertex_of[fy][(j + rotation) % 3]],
                    sizeof(RenderVertex)) != 0)
      return false;
  return true;
}

}  // namespace t3di
