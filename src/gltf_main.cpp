// tessarin-gltf: exports the game's models (3DI) and animations (.adm
// tables, .bad clips) as glTF 2.0, for Blender and any glTF viewer, and
// imports glTF back as t3d scene text and t3a clip sets.

#include "gltf/gltf_command.h"

int main(int argc, char** argv) { return t3di::run_gltf_command_line(argc, argv); }
