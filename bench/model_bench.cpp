// Writes, reads and lists a generated model of about a million triangles:
// 16 grid patches of 105 x 105 vertices, each drawn by three triangle-list
// strips (one part each), so that the file stays within the 16 MiB a root
// chunk can hold. Prints the best and mean time of each step.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model3di/info_command.h"
#include "model3di/model.h"
#include "model3di/writer.h"

namespace {

using namespace t3di;

// The side is bounded by 16-bit fields: 104 x 104 cells of two triangles give 64896 indices per
// strip, which fits the uint16_t index_count, while a side of 106 would give 66150 and wrap.
constexpr uint32_t kGrid = 105;  // vertices on a patch side
constexpr uint32_t kPatches = 16;
constexpr uint32_t kStripsPerPatch = 3;
constexpr int kRuns = 5;

// Builds the vertices of all patches first, then the strips that index them, so a strip can
// compute its vertex_start from the patch number alone.
Model generated_model() {
  Model m;
  m.has_header = 1;
  m.name = "bench_terrain";
  m.mesh_type = 1;
  m.declared_lod_count = 1;
  m.max_radius = 500 << 16;
  // This reference stays valid because no other level is added to m.lods afterwards.
  ModelLod& lod = m.lods.emplace_back();
  lod.type = "HIGH";
  lod.vertex_stride = 40;
  lod.strip_stride = 48;
  lod.vertices.reserve(kPatches * kGrid * kGrid);
  for (uint32_t p = 0; p < kPatches; ++p) {
    for (uint32_t y = 0; y < kGrid; ++y) {
      for (uint32_t x = 0; x < kGrid; ++x) {
        RenderVertex v;
        // Patches lie side by side along x, since p * kGrid shifts each one past the last; the
        // modulus gives repeatable heights from 0 to 1.6 without a random generator.
        v.position = {float(p * kGrid + x) * 0.5f, float((x * 7 + y * 13) % 17) * 0.1f, float(y) * 0.5f};
        v.normal = {0, 1, 0};
        v.uv0 = v.uv1 = {float(x) / kGrid, float(y) / kGrid};
        lod.vertices.push_back(v);
      }
    }
  }
  const uint32_t cells = kGrid - 1;
  for (uint32_t p = 0; p < kPatches; ++p) {
    for (uint32_t k = 0; k < kStripsPerPatch; ++k) {
      Strip s{};
      // Strip k of every patch uses material k, so the material loop below must create at least
      // kStripsPerPatch entries.
      s.material = k;
      s.index_start = static_cast<uint32_t>(lod.indices.size());
      // The strips of a patch share one vertex range. Indices count from this start, so they stay
      // at or below 11024 even in the last patch.
      s.vertex_start = p * kGrid * kGrid;
      s.vertex_count = kGrid * kGrid;
      for (uint32_t y = 0; y < cells; ++y) {
        for (uint32_t x = 0; x < cells; ++x) {
          // Corners of one cell: x = 2, y = 1 gives a = 107, b = 108, c = 212, d = 213.
          const uint16_t a = uint16_t(y * kGrid + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid),
                         d = uint16_t(c + 1);
          // Alternate the diagonal per strip so the index lists differ.
          const uint16_t tri[6] = {a, c, b, b, c, d};
          // Used for k = 1, splitting the cell along a-d; k = 0 and 2 split it along b-c.
          const uint16_t flip[6] = {a, c, d, a, d, b};
          lod.indices.insert(lod.indices.end(), k % 2 ? flip : tri, (k % 2 ? flip : tri) + 6);
        }
      }
      s.index_count = static_cast<uint16_t>(lod.indices.size() - s.index_start);
      s.triangle_count = static_cast<uint16_t>(s.index_count / 3);
      lod.strips.push_back(s);
      lod.parts.push_back(MeshPart{1, 0, -1, {}, {float(p), 0, 0}, {float(p), 0, 0}, 40});
    }
  }
  for (uint32_t k = 0; k < kStripsPerPatch; ++k) {
    Material& mat = m.materials.emplace_back();
    mat.index = int32_t(k);
    mat.shader = "FF_ST_OP";
    mat.texture_count = 1;
    mat.textures[0].name = "ground" + std::to_string(k);
  }
  return m;
}

// Runs `step` kRuns times and prints the best and mean time.
void time_step(const char* name, const std::function<void()>& step) {
  // The huge starting value lets the first run set the best time.
  double best = 1e30, total = 0;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
    total += seconds;
  }
  std::printf("%-28s best %8.2f ms  mean %8.2f ms\n", name, best * 1e3, total / kRuns * 1e3);
}

}  // namespace

int main() {
  const Model model = generated_model();
  size_t triangles = 0;
  for (const Strip& s : model.lods[0].strips) triangles += s.triangle_count;
  std::printf("model: %zu vertices, %zu indices, %zu strips, %zu triangles\n", model.lods[0].vertices.size(),
              model.lods[0].indices.size(), model.lods[0].strips.size(), triangles);

  std::vector<uint8_t> bytes;
  // This untimed write stops the program on refusal and fills the bytes that the reading step
  // needs.
  if (write_model(model, &bytes) != 0) {
    std::fprintf(stderr, "the writer refused the generated model\n");
    return 1;
  }
  std::printf("file: %zu bytes\n", bytes.size());

  time_step("write_model", [&] { write_model(model, &bytes); });
  // Declared outside the timed step because the listings below use the model left by its last run.
  Model read;
  time_step("read_model_bytes", [&] { read_model_bytes(bytes.data(), bytes.size(), &read); });
  std::string listing;
  time_step("info listing (no option)", [&] {
    // The listing is appended to, so without clearing, each run would add to the previous text and
    // the size printed at the end would cover several runs.
    listing.clear();
    append_model_info(read, 0, &listing);
  });
  time_step("info listing (--planes)", [&] {
    listing.clear();
    append_model_info(read, 2, &listing);
  });
  time_step("info listing (--verts)", [&] {
    listing.clear();
    append_model_info(read, 3, &listing);
  });
  std::printf("--verts listing: %zu bytes\n", listing.size());
  return 0;
}
