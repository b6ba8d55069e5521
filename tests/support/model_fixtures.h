// Small Model records for tests, built in code, and a way to store them as
// 3DI files through the writer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model3di/model.h"

namespace t3di::test {

// A rigid model "crate" with one level "LOD0": one root part drawing one
// triangle-list strip of material 0 (shader FF_ST_OP, texture "body").
// The strip is a 3 x 3 grid of vertices at model x, z in {-1, 0, 1}, y = 0,
// normals +y, cut into 8 triangles; vertex 4 is the centre (0, 0, 0).
// Registers DOOR_00 and SWING; one panm row for part 0.
Model grid_model();

// A collision block of one section with one bullet face on the ground
// (surface 3) and one box volume of type 1 around the origin, half a metre
// each way; every value is exact in the file's fixed-point formats.
CollisionBlock ground_collision();

// The six planes of an axis-aligned box volume, half a metre each way.
std::vector<VolumePlane> box_planes();

// Appends a vertex to the level and returns its number.
uint16_t add_vertex(ModelLod* lod, std::array<float, 3> position, std::array<float, 3> normal = {0, 1, 0});

// Writes the model with write_model to `path`; false when it is refused.
bool write_model_to(const Model& model, const std::string& path);

}  // namespace t3di::test
