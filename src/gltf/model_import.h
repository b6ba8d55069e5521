// A glTF document back into a 3DI model.
//
// A file that `export` wrote (scene 0 carries extras["t3di"]["model"])
// is rebuilt record by record from the extras and its accessors: the vertex
// attributes go back through the axis change (glTF (-x, y, z) is model
// (x, y, z)), triangles get their corners back in stored order, and values
// an accessor could not hold come from the strips' "exact" entries. Each
// strip gets a vertex window of its own, holding exactly the vertices the
// scene text writes for it, so the text of the rebuilt model is the text of
// the original.
#pragma once

#include <string>
#include <vector>

#include "gltf/gltf_input.h"
#include "model3di/model.h"

namespace t3di {

enum class ModelImportKind { kOurs, kNotOurs, kMismatch };

// Rebuilds the model of one of our exports. kNotOurs when the file carries
// no model extras; kMismatch (with `message`) when its geometry no longer
// matches them (the file was edited or re-exported by another tool).
// Without geometry, every record but the levels' vertices, indices and
// strips is rebuilt (for import_geometry to fill in).
ModelImportKind import_exported_model(const GltfInput& input, Model& model, std::string& message,
                                      bool with_geometry = true);

}  // namespace t3di
