// The command line of tessarin-gltf:
//
//   tessarin-gltf export <model.3di | table.adm | clip.bad> -o <out.glb | out.gltf>
//   tessarin-gltf import <in.glb | in.gltf> -o <scene.t3d | set.t3a>
//
// Messages go to standard error with the prefix "tessarin-gltf: "; exit
// codes are 0 success, 1 a failed command, 2 a usage error.
#pragma once

#include <string>

namespace t3di {

int run_gltf_command_line(int argc, const char* const* argv);

// Exports a model (any input but .adm and .bad, ASCII case ignored) or a
// clip set to out_path (.glb binary, anything else JSON with companions).
int run_gltf_export(const std::string& in_path, const std::string& out_path);

// Imports a .glb or .gltf as scene text (out_path ending in .t3d) or as a
// clip set (.t3a), ASCII case ignored.
int run_gltf_import(const std::string& in_path, const std::string& out_path);

}  // namespace t3di
