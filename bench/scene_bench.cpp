// Times `scene` on a generated model of about a million vertices: a rigid
// model of grid strips with tangent frames and a second coordinate set, in
// levels of 160,000 vertices, and a skinned model of the same size whose
// strips are given back to parts by their bounds. The text is written in
// memory for the whole model; the whole command runs on its first level,
// since a 3DI file holds at most 16 MB.
//
//   scene_bench [vertices] [work folder]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "stopwatch.h"
#include "model3di/model.h"
#include "model3di/writer.h"
#include "sceneexport/scene_command.h"
#include "sceneexport/scene_writer.h"

namespace {

using t3di::bench::Stopwatch;
using t3di::bench::seconds_since;

constexpr int kSide = 100;            // a strip is kSide x kSide vertices
constexpr size_t kStripsPerLevel = 16;  // 160,000 vertices a level: a 3DI file holds 16 MB

// One level of `strips` parts, each drawing one grid strip on a wavy sheet
// around its own centre.
t3di::ModelLod grid_level(size_t strips, bool skinned, int32_t threshold) {
  using namespace t3di;
  ModelLod lod;
  lod.type = "gnrc";
  lod.threshold = threshold;
  lod.vertex_flags = skinned ? 0x54 : 0x14;
  lod.vertex_stride = skinned ? 80 : 64;
  lod.strip_stride = skinned ? 68 : 48;
  lod.panm_stride = 68;
  lod.has_panm = 1;
  for (size_t s = 0; s < strips; ++s) {
    const float cx = static_cast<float>(s % 32) * 8.0f, cz = static_cast<float>(s / 32) * 8.0f;
    Strip strip;
    strip.index_start = static_cast<uint32_t>(lod.indices.size());
    strip.vertex_start = static_cast<uint32_t>(lod.vertices.size());
    strip.vertex_count = kSide * kSide;
    strip.bone_count = skinned ? 1 : 0;
    strip.bones[0] = static_cast<uint8_t>(s % 255);
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) {
        RenderVertex v;
        const float x = i * 0.05f - 2.5f, z = j * 0.05f - 2.5f;
        v.position = {cx + x, 0.1f * std::sin(x * 3.0f) * std::cos(z * 2.0f), cz + z};
        v.normal = {0.1f * x, 1.0f, -0.05f * z};
        v.uv0 = {i / 99.0f, j / 99.0f};
        v.uv1 = {j / 99.0f, i / 99.0f};
        v.tangent = {1, 0, 0};
        v.bitangent = {0, 0, 1};
        if (skinned) v.weights = {1, 0, 0};
        v.layout_flags = lod.vertex_flags;
        lod.vertices.push_back(v);
      }
    }
    for (int j = 0; j + 1 < kSide; ++j) {
      for (int i = 0; i + 1 < kSide; ++i) {
        const uint16_t a = static_cast<uint16_t>(j * kSide + i), b = static_cast<uint16_t>(a + 1),
                       c = static_cast<uint16_t>(a + kSide), d = static_cast<uint16_t>(c + 1);
        lod.indices.insert(lod.indices.end(), {a, c, b, b, c, d});
      }
    }
    strip.index_count = static_cast<uint16_t>(lod.indices.size() - strip.index_start);
    strip.triangle_count = static_cast<uint16_t>(strip.index_count / 3);
    lod.strips.push_back(strip);
    MeshPart part;
    part.parent = s == 0 ? -1 : 0;
    // The skinned builder hands every strip to part 0.
    part.opaque_strip_count = skinned ? (s == 0 ? static_cast<uint32_t>(strips) : 0) : 1;
    part.abs_position = {cx, 0, cz};
    part.sphere_center = {cx, 0, cz};
    part.sphere_radius = 3.6f;
    lod.parts.push_back(part);
  }
  return lod;
}

// A model of `vertices` vertices, rounded to whole strips.
t3di::Model grid_model(size_t vertices, bool skinned) {
  using namespace t3di;
  Model m;
  m.has_header = 1;
  m.name = skinned ? "bench_skin" : "bench_rigid";
  m.mesh_type = skinned ? 2 : 1;
  m.register_stride = 24;
  m.material_stride = 584;
  m.matrix_stride = 64;
  Material material;
  material.shader = "VS_PHONGT";
  material.texture_count = 1;
  material.textures[0].name = "sheet.tga";
  m.materials.push_back(material);
  const size_t strips = std::max<size_t>(1, vertices / (kSide * kSide));
  for (size_t done = 0; done < strips; done += kStripsPerLevel) {
    const size_t count = std::min(kStripsPerLevel, strips - done);
    m.lods.push_back(grid_level(count, skinned, static_cast<int32_t>(m.lods.size() * 10)));
  }
  m.declared_lod_count = static_cast<uint32_t>(m.lods.size());
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t vertices = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  for (bool skinned : {false, true}) {
    const t3di::Model model = grid_model(vertices, skinned);
    size_t count = 0;
    for (const t3di::ModelLod& lod : model.lods) count += lod.vertices.size();
    std::printf("%s model: %zu vertices in %zu levels\n", skinned ? "skinned" : "rigid", count, model.lods.size());

    Stopwatch text_clock;
    t3di::SceneOutput out;
    t3di::write_scene(model, "bench.3di", t3di::TextureFileIndex{}, out);
    std::printf("  scene text in memory: %s, %zu bytes\n", seconds_since(text_clock).c_str(), out.text.size());

    // A 3DI file holds at most 16 MB: the whole command runs on the first
    // level alone, the largest model of this kind a file can hold.
    t3di::Model first_level = model;
    first_level.lods.resize(1);
    first_level.declared_lod_count = 1;
    std::vector<uint8_t> bytes;
    if (t3di::write_model(first_level, &bytes) != 0) {
      std::printf("  the writer refused the model\n");
      return 1;
    }
    const std::string model_path = (folder / "scene_bench.3di").string();
    const std::string text_path = (folder / "scene_bench.t3d").string();
    if (FILE* f = std::fopen(model_path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    Stopwatch command_clock;
    // The drop lines of the command go to standard error: redirect it.
    const int code = t3di::run_scene(model_path, text_path);
    std::printf("  whole scene command on level 0 (%zu vertices, %zu bytes of 3DI): %s, exit %d\n",
                first_level.lods[0].vertices.size(), bytes.size(), seconds_since(command_clock).c_str(), code);
    std::filesystem::remove(model_path);
    std::filesystem::remove(text_path);
  }
  return 0;
}
