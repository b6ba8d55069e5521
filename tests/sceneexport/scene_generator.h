// A generator of varied t3d scenes for round-trip tests: every record kind
// the scene writer can give back, with values drawn from a seeded sequence,
// always a scene that builds without diagnostics.
#pragma once

#include <cstdint>
#include <string>

namespace t3di::test {

// Rigid scenes have several levels of detail, parts with and without
// strips, alpha strips, panm rows with every track kind, lights (point and
// spot, fractional cone angles, register styles), user points, collision
// sections with faces, box, plane and mesh volumes and explicit spheres,
// and occluders with and without planes. Skinned scenes keep each part's
// strips apart in space, so that every strip is given back to its part.
std::string generate_scene(uint32_t seed, bool skinned);

}  // namespace t3di::test
