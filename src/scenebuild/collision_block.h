// The collision block of an assembled model, from the sections compiled
// while parsing: the model-wide box and radii, one CollisionSection record
// per section with its box and bounding sphere, the flat tables that the
// sections own runs of, the translation table and the seam flags of mesh
// volume planes. Everything is in mission axes.
#pragma once

#include <array>
#include <vector>

#include "model3di/model.h"
#include "scenebuild/scene.h"

namespace t3di {

// The points that bound each section when its `csphere` does not: in a
// rigid model, the render vertices of the part that matches the section
// (the first level whose parts pair one to one with the sections by
// triangle count, when those vertices fall exactly on the section's 8.8
// vertices), else the section's own vertices; in a skinned model, the
// level-0 vertices weighted to the bone whose part index is the section's
// number. Mission axes.
std::vector<std::vector<std::array<double, 3>>> section_points(const Scene& scene);

// Fills model.collision from the scene's sections. Runs after the levels of
// detail are laid out (the model box takes in the vertices that level 0's
// strips address). Never fails.
void compile_collision_block(const Scene& scene, Model& model);

}  // namespace t3di
