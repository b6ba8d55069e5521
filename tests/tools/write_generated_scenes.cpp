// Writes generated t3d scenes for the checks that run real clients on the
// glTF export: write_generated_scenes <folder> [count] writes rigid_<n>.t3d
// and skinned_<n>.t3d for seeds 1 to count (3 by default).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sceneexport/scene_generator.h"
#include "text/safe_write.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: write_generated_scenes <folder> [count]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int count = argc == 3 ? std::atoi(argv[2]) : 3;
  for (int seed = 1; seed <= count; ++seed)
    for (const bool skinned : {false, true}) {
      const std::string path = folder + "/" + (skinned ? "skinned_" : "rigid_") + std::to_string(seed) + ".t3d";
      if (!t3di::write_file_safely(path, t3di::test::generate_scene(static_cast<uint32_t>(seed), skinned))) return 1;
    }
  return 0;
}
