// Helpers of the glTF tests: build the examples into model files, export
// them with the real tessarin-gltf binary, and read the results back with
// the glTF library.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "support/tool_runner.h"

namespace t3di::test {

// Builds examples/<name>.t3d into <dir>/<name>.3di with tessarin-3di.
std::string build_example_model(const std::string& name, const ScratchDir& dir);

// Builds examples/<example>.t3a into <dir>/orig/<built> (a table .adm or a
// clip .bad) and exports it to <dir>/<exported> (.glb or .gltf); makes
// <dir>/back for the files rebuilt from it. Fails the calling test (and
// returns false) when a step fails.
bool export_example_clip_set(const std::string& example, const std::string& built, const std::string& exported,
                             const ScratchDir& dir);

// Removes every extras object, as a tool that keeps none would.
void drop_extras(nlohmann::json& json);

// Loads a .glb or .gltf; fails the calling test when it does not load.
tinygltf::Model load_gltf(const std::string& path);

// An accessor's components, widened to double, in element order.
std::vector<double> accessor_values(const tinygltf::Model& gltf, int accessor);

// extras["t3di"] of an object as JSON (null when there is none).
nlohmann::json t3di_extras(const tinygltf::Value& extras);

// The node with this name, or -1.
int find_node(const tinygltf::Model& gltf, const std::string& name);

}  // namespace t3di::test
