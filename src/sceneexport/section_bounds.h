// The box and sphere that build derives for a collision section written
// without `csphere`, from what the scene text gives back: the section's
// points (in a rigid model the render vertices of the part that pairs with
// the section, when they fall exactly on its 8.8 vertices, else its own
// vertices; in a skinned model the level-0 vertices weighted to the bone
// whose part index is the section's number), and in a rigid model also its
// volumes' boxes and the vertices of the occluders that name it.
//
// The writer compares them with the stored values: a section whose stored
// bounds build would not derive again (a `csphere` given with its
// vertices, say) is written with an explicit `csphere`, which carries them
// exactly.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model3di/model.h"
#include "scenebuild/collision_points.h"
#include "sceneexport/lod_layout.h"

namespace t3di {

// The box and sphere build derives for a section (16.16 values).
using SectionBounds = DerivedBounds;

// The derived bounds of every section of model.collision, which must be
// present. `layouts` holds every level's layout as written.
std::vector<SectionBounds> derived_section_bounds(const Model& model, const std::vector<LodLayout>& layouts);

// True when the section's stored box and sphere equal `bounds`.
bool has_bounds(const CollisionSection& section, const SectionBounds& bounds);

}  // namespace t3di
