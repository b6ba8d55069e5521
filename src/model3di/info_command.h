// The info command: prints what a 3DI model holds, one line per item, to
// standard output.
//
// Modes, each printing everything the lower ones print:
//   0            the model, each level's summary line, the first level's
//                parts and part animation, materials, registers, counts,
//                user points, lights, occlusion records and collision
//                sections
//   1 --verbose  parts and part animation of every level, light directions
//                and projections, section offsets, collision volumes and
//                face counts by surface
//   2 --planes   strips and part centres, matrices, occlusion vertices,
//                planes and faces, collision volume planes
//   3 --verts    every vertex of every part's strips, in the mission frame
//
// Positions labelled "mission" are printed as (z, -x, y) of the model-frame
// vector; collision data and user points are stored in the mission frame
// already. Values stored as 16.16 integers are printed divided by 65536.
#pragma once

#include <string>

#include "model3di/model.h"

namespace t3di {

// Reads the model at `model_path` and prints its listing. Returns 0, or 1
// after printing "tessarin-3di: cannot read <path>" to standard error.
int run_info(const std::string& model_path, int mode);

// Appends the listing of `model` in `mode` (0 to 3) to *out.
void append_model_info(const Model& model, int mode, std::string* out);

// The winding check of a level: over the triangles of its triangle lists
// (strips with primitive 0 and more than two indices, indices read as
// relative to the strip's vertex window), the percentage whose face normal
// (p1 - p0) x (p2 - p0) points the same way as the sum of the corners'
// normals. Triangles with a corner outside the index list or the vertex
// pool are skipped, and so are those whose dot product is exactly zero (a
// NaN product is counted, as not counter-clockwise). 0 when nothing counts.
double ccw_vs_normal_percent(const ModelLod& lod);

}  // namespace t3di
