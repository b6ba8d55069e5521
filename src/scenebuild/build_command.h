// The build command: t3d scene text to a 3DI model.
//
// Phases, stopping at the first that fails: open the scene; parse it
// (notes are printed as they arise); run the whole-scene checks; print every
// diagnostic and fail if there is any; assemble the model and serialise it;
// read the bytes back with the model reader; write them through a ".part"
// file; print "wrote <path> (<n> bytes)". A failed build leaves the output
// path as it was.
#pragma once

#include <string>

namespace t3di {

// Returns 0 on success, 1 on any failure.
int run_build(const std::string& scene_path, const std::string& out_path);

}  // namespace t3di
