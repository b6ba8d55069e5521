// Compares two models of about a million triangles each: the same wavy
// surface, with the actual model's strips and triangles shuffled, corners
// rotated, and a few vertices moved. Prints the time of the comparison, the
// peak memory of the process and what the comparison found.
//
//   compare_bench [moved-by-metres [patches]]
//     moved-by 5e-5 by default (drift; 2e-4 differs), 52 patches of 19,602 triangles
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include <sys/resource.h>

#include "compare/compare_command.h"
#include "compare/compare_report.h"
#include "model3di/model.h"

namespace {

using t3di::Model;
using t3di::ModelLod;

constexpr int kPatchSide = 100;  // vertices per side of a patch
int patches = 52;  // 52 x 99 x 99 x 2 = 1,019,304 triangles
constexpr float kSpacing = 0.01f;

float height(float x, float z) { return 0.1f * std::sin(3 * x) * std::cos(2 * z); }

Model surface_model() {
  Model m;
  m.has_header = 1;
  m.name = "surface";
  m.mesh_type = 1;
  t3di::Material material;
  material.shader = "FF_ST_OP";
  material.texture_count = 1;
  material.textures[0].name = "ground";
  m.materials.push_back(material);
  ModelLod lod;
  lod.vertex_stride = 40;
  lod.strip_stride = 48;
  for (int p = 0; p < patches; ++p) {
    t3di::Strip strip;
    strip.vertex_start = static_cast<uint32_t>(lod.vertices.size());
    strip.vertex_count = kPatchSide * kPatchSide;
    strip.index_start = static_cast<uint32_t>(lod.indices.size());
    const float x0 = static_cast<float>(p % 8) * kPatchSide * kSpacing;
    const float z0 = static_cast<float>(p / 8) * kPatchSide * kSpacing;
    for (int j = 0; j < kPatchSide; ++j)
      for (int i = 0; i < kPatchSide; ++i) {
        t3di::RenderVertex v;
        const float x = x0 + i * kSpacing, z = z0 + j * kSpacing;
        v.position = {x, height(x, z), z};
        const float dx = 0.3f * std::cos(3 * x) * std::cos(2 * z), dz = -0.2f * std::sin(3 * x) * std::sin(2 * z);
        const float len = std::sqrt(dx * dx + 1 + dz * dz);
        v.normal = {-dx / len, 1 / len, -dz / len};
        v.uv0 = v.uv1 = {x, z};
        lod.vertices.push_back(v);
      }
    for (int j = 0; j + 1 < kPatchSide; ++j)
      for (int i = 0; i + 1 < kPatchSide; ++i) {
        const uint16_t a = static_cast<uint16_t>(j * kPatchSide + i), b = static_cast<uint16_t>(a + 1),
                       c = static_cast<uint16_t>(a + kPatchSide), d = static_cast<uint16_t>(c + 1);
        lod.indices.insert(lod.indices.end(), {a, c, b, b, c, d});
      }
    strip.index_count = static_cast<uint16_t>(lod.indices.size() - strip.index_start);
    strip.triangle_count = static_cast<uint16_t>(strip.index_count / 3);
    lod.strips.push_back(strip);
  }
  t3di::MeshPart part;
  part.opaque_strip_count = patches;
  part.parent = -1;
  lod.parts.push_back(part);
  m.lods.push_back(std::move(lod));
  return m;
}

// Shuffles the strips and each strip's triangles, rotates every triangle's
// corners, and moves a few vertices along model x.
Model shuffled_copy(const Model& model, float moved_by) {
  Model m = model;
  ModelLod& lod = m.lods[0];
  std::mt19937_64 random(7);
  std::shuffle(lod.strips.begin(), lod.strips.end(), random);
  for (t3di::Strip& strip : lod.strips) {
    uint16_t* first = lod.indices.data() + strip.index_start;
    const size_t triangles = strip.index_count / 3;
    for (size_t t = triangles; t > 1; --t) {
      const size_t k = random() % t;
      std::swap_ranges(first + 3 * (t - 1), first + 3 * t, first + 3 * k);
    }
    for (size_t t = 0; t < triangles; ++t) std::rotate(first + 3 * t, first + 3 * t + random() % 3, first + 3 * t + 3);
  }
  for (int k = 0; k < 5; ++k) lod.vertices[(k * 104729 + 55) % lod.vertices.size()].position[0] += moved_by;
  return m;
}

// User and system time of the process so far: on a shared machine the
// wall-clock time also counts other programs' turns.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const float moved_by = argc > 1 ? std::strtof(argv[1], nullptr) : 5e-5f;
  if (argc > 2) patches = std::max(1, std::atoi(argv[2]));
  const Model expected = surface_model();
  const Model actual = shuffled_copy(expected, moved_by);
  size_t triangles = 0;
  for (const t3di::Strip& s : expected.lods[0].strips) triangles += s.triangle_count;
  std::printf("models: %zu triangles, %zu vertices each; peak memory %ld KiB before comparing\n", triangles,
              expected.lods[0].vertices.size(), peak_memory_kib());

  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  t3di::CompareReport report;
  t3di::compare_models(&report, "expected", expected, "actual", actual);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("compare: %.2f s of processor time (%.2f s on the clock), peak memory %ld KiB\n",
              cpu_seconds() - cpu_start, seconds, peak_memory_kib());
  for (const auto& [quantity, entry] : report.drift)
    std::printf("drift: %s: %u values, worst %s\n", quantity.c_str(), entry.count,
                t3di::format_value(entry.worst).c_str());
  for (const std::string& line : report.differences) std::printf("%s\n", line.c_str());
  return 0;
}
