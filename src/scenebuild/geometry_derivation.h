// Values that a scene does not spell out but that follow from its geometry:
// part bounding spheres, the model's bounding radius, tangent frames, and a
// light's cone cosine and projection matrix. They are derived the same way
// every time, so the same scene always gives the same bytes; the float and
// double rounding steps below are part of the result.
//
// Everything works on model-axes data (RenderVertex positions, normals and
// first texture coordinates).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model3di/model.h"
#include "scenebuild/scene.h"

namespace t3di {

// Degrees to radians as the engine computes it: the float with bit pattern
// 0x3C8EFA33 (0.017453289...), which is not the float nearest to pi/180.
float degrees_to_radians_factor();

// Fills light.cos_angle and light.view_proj from the light's position,
// direction and atten_end, for a cone half-angle of `falloff` degrees
// (the value as written, converted to a float; the light's `falloff` byte
// only holds it truncated). All arithmetic is in floats:
//
//   cos_angle = cos(f * factor)
//   D = direction, normalised when its length is above 0
//   R = (D.z, 0, -D.x) / |(D.z, D.x)|  (not divided when that length is 0)
//   U = D x R, normalised when its length is above 0
//   V = rows (R.x U.x D.x 0) (R.y U.y D.y 0) (R.z U.z D.z 0)
//            (-P.R -P.U -P.D 1)            with P the position
//   s = 1 / tan(((f + f) * factor) * 0.5),  q = far / (far - 0.1)
//   view_proj row i = (s V[i][0], s V[i][1], q V[i][2] - 0.1 q V[i][3], V[i][2])
//
// A falloff of 0 makes s infinite; the infinities and NaNs that follow are
// what the engine stores for a light without a cone, and are kept.
void light_projection(Light& light, float falloff);

// The bounding sphere of one part from the vertices of its strips (`strips`
// lists the part's strips among the level's, both alpha passes): the centre
// of their box (in doubles, rounded to floats) and the largest distance from
// that centre to a vertex. A part without vertices takes the centre its
// `part` record gave (converted to model axes), else the origin, and
// radius 0.
void part_sphere(const ModelLod& lod, const std::vector<uint32_t>& strips, const ScenePart& scene_part,
                 MeshPart& part);

// The largest length of a vertex position over every level of detail (each
// length computed in doubles and rounded to a float), 0 for no vertex.
float model_radius(const std::vector<ModelLod>& lods);

// Fills the tangent and bitangent of every vertex of a laid-out level by
// the Kelso rule. strip_parts[k] is the index of the scene part that strip
// k of the level came from: vertices group by (that part, position, normal)
// with float equality, and a group sums the tangents and bitangents of
// every triangle corner in it. Each vertex then takes its group's sums,
// rounded to floats and normalised on their own (no orthogonalisation, no
// handedness). A vertex of a group that no triangle reaches gets zeros.
void derive_tangents(ModelLod& lod, const std::vector<uint32_t>& strip_parts);

}  // namespace t3di
