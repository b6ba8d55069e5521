// Model assembly: a parsed, checked Scene becomes the Model that the writer
// serialises.
//
// Each level of detail lays its strips out in one vertex pool and one index
// list. Strip order: in a rigid model, part by part, each part's opaque
// strips then its alpha strips (record order within each group). In a
// skinned model, two passes over all parts, first every opaque strip, then
// every alpha strip, and part 0 counts them all (the skinned renderer draws
// the whole level as part 0; the bone tables say which parts move which
// vertices). Every strip is a triangle list whose indices stay relative to
// its vertex_start.
//
// The model gets the identity matrix before the scene's `mtrx` matrices, so
// that a panm matrix index of 0 means "no extra frame". The collision block
// is always present.
#pragma once

#include <utility>

#include "model3di/model.h"
#include "scenebuild/scene.h"

namespace t3di {

// Fills an empty `model` from `scene`, which has passed check_scene. Derives
// strip boxes, part spheres, the model radius, tangent frames (when the
// scene has tangents), light projections, the collision block and the
// occlusion tables. Cannot fail.
void assemble_model(const Scene& scene, Model& model);

// The same, taking the scene's materials instead of copying them; the scene
// is left without materials.
void assemble_model(Scene&& scene, Model& model);

// Lays one level of detail out. Exposed for the tests.
ModelLod assemble_lod(const Scene& scene, const SceneLod& scene_lod);

// Appends the scene's compiled occluders to the model's occlusion tables,
// so that records own consecutive runs of vertices, planes and faces, and
// sets the written strides (records 36, vertices 12, planes 16, faces 12).
void lay_out_occluders(const Scene& scene, Model& model);

}  // namespace t3di
