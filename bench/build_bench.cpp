// Times `build` on a generated scene of about a million vertices: four
// levels of detail of grid strips with tangent frames, and a collision
// section with a bumpy grid of faces (many distinct normals) and a round
// mesh volume (many planes). Prints the time of each phase and of the whole
// command.
//
//   build_bench [vertices] [work folder]
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "stopwatch.h"
#include "model3di/model.h"
#include "model3di/writer.h"
#include "scenebuild/assemble_model.h"
#include "scenebuild/build_command.h"
#include "scenebuild/check_scene.h"
#include "scenebuild/scene.h"

namespace {

using t3di::bench::Stopwatch;
using t3di::bench::seconds_since;

void line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(std::string& out, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out.append(buffer, static_cast<size_t>(n));
}

// A strip of side x side vertices on a wavy sheet; at 105 vertices a side
// it holds 21632 triangles, under the 65535-index limit of a strip.
void grid_strip(std::string& out, int side, double x0, double y0) {
  out += "strip 0\n";
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const double x = x0 + i * 0.05, y = y0 + j * 0.05;
      const double z = 0.2 * std::sin(x * 1.7) * std::cos(y * 1.3);
      line(out, "v %.4f %.4f %.4f 0 0 1 %.4f %.4f\n", x, y, z, i / double(side - 1), j / double(side - 1));
    }
  }
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
      line(out, "t %d %d %d\nt %d %d %d\n", a, b, d, a, d, c);
    }
  }
}

constexpr int kSide = 105;  // vertices per side of a strip

std::string generate_scene(int lods, long strips_per_lod) {
  const int side = kSide;
  std::string out = "t3d 1\nmodel bench\ntangents 1\nmaterial FF_ST_OP\n";
  for (int l = 0; l < lods; ++l) {
    line(out, "lod %d\n", l * 10);
    for (long s = 0; s < strips_per_lod; ++s) {
      line(out, "part -1 %ld 0 0\n", s * 6);
      grid_strip(out, side, static_cast<double>(s) * 6.0, l * 6.0);
    }
  }

  // A bumpy collision grid: about 20000 faces with many distinct normals.
  out += "cobj 0\n";
  const int cside = 100;
  for (int j = 0; j < cside; ++j) {
    for (int i = 0; i < cside; ++i) {
      line(out, "cv %.3f %.3f %.3f\n", i * 0.9 - 45, j * 0.9 - 45, 2.0 * std::sin(i * 0.37) * std::cos(j * 0.23));
    }
  }
  for (int j = 0; j + 1 < cside; ++j) {
    for (int i = 0; i + 1 < cside; ++i) {
      const int a = j * cside + i, b = a + 1, c = a + cside, d = c + 1;
      line(out, "cf %d %d %d\ncf %d %d %d\n", a, b, d, a, d, c);
    }
  }
  // A round mesh volume: a latitude-longitude sphere of about 4000 faces.
  out += "cvmesh 2 0 ball\n";
  const int rings = 40, segments = 50;
  line(out, "vv 0 0 10\n");
  for (int r = 1; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
      line(out, "vv %.4f %.4f %.4f\n", 10 * std::sin(theta) * std::cos(phi), 10 * std::sin(theta) * std::sin(phi),
           10 * std::cos(theta));
    }
  }
  line(out, "vv 0 0 -10\n");
  const int bottom = 1 + (rings - 1) * segments;
  for (int s = 0; s < segments; ++s) line(out, "vf 0 %d %d\n", 1 + s, 1 + (s + 1) % segments);
  for (int r = 0; r + 1 < rings - 1; ++r) {
    for (int s = 0; s < segments; ++s) {
      const int a = 1 + r * segments + s, b = 1 + r * segments + (s + 1) % segments;
      const int c = a + segments, d = b + segments;
      line(out, "vf %d %d %d\nvf %d %d %d\n", a, c, b, b, c, d);
    }
  }
  for (int s = 0; s < segments; ++s) {
    const int a = 1 + (rings - 2) * segments + s, b = 1 + (rings - 2) * segments + (s + 1) % segments;
    line(out, "vf %d %d %d\n", a, bottom, b);
  }
  return out;
}

// Parses, checks, assembles and serialises in memory, timing each phase.
void time_phases(const std::string& text) {
  t3di::BuildContext context;
  context.diagnostics.file_name = "bench.t3d";
  t3di::Scene scene;
  Stopwatch start;
  const bool parsed = t3di::parse_scene_text(context, text, scene);
  std::printf("  parse      %s\n", seconds_since(start).c_str());
  if (!parsed) {
    for (const std::string& message : context.diagnostics.messages) std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  start = Stopwatch();
  t3di::check_scene(context, scene);
  std::printf("  check      %s\n", seconds_since(start).c_str());

  t3di::Model model;
  start = Stopwatch();
  t3di::assemble_model(scene, model);
  size_t pool = 0;
  for (const t3di::ModelLod& lod : model.lods) pool += lod.vertices.size();
  std::printf("  assemble   %s (%zu vertices, tangent frames included)\n", seconds_since(start).c_str(), pool);

  std::vector<uint8_t> bytes;
  start = Stopwatch();
  const int written = t3di::write_model(model, &bytes);
  t3di::release_model(&model);
  if (written != 0) {
    std::printf("  write      refused (a 3DI file holds at most 16 MiB)\n");
    return;
  }
  std::printf("  write      %s (%zu bytes)\n", seconds_since(start).c_str(), bytes.size());

  t3di::Model read_back;
  start = Stopwatch();
  t3di::read_model_bytes(bytes.data(), bytes.size(), &read_back);
  std::printf("  read back  %s\n", seconds_since(start).c_str());
  t3di::release_model(&read_back);
}

}  // namespace

int main(int argc, char** argv) {
  const long vertices = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  const long per_strip = long{kSide} * kSide;

  // The large scene: more than a 3DI file can hold, so the writer refuses
  // it; parse, checks and assembly are what it measures.
  const long large_strips = std::max(1L, (vertices + 4 * per_strip - 1) / (4 * per_strip));
  std::string text = generate_scene(4, large_strips);
  std::printf("%ld vertices in 4 levels, %zu bytes of text\n", 4 * large_strips * per_strip, text.size());
  time_phases(text);

  // The largest scene of this shape that still fits a file, built by the
  // command from a file on disk.
  text = generate_scene(2, 9);
  std::printf("%ld vertices in 2 levels, %zu bytes of text\n", 18 * per_strip, text.size());
  time_phases(text);
  const std::string scene_path = (folder / "build_bench.t3d").string();
  const std::string out_path = (folder / "build_bench.3di").string();
  if (std::FILE* file = std::fopen(scene_path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  Stopwatch start;
  const int result = t3di::run_build(scene_path, out_path);
  std::printf("  build command %s (exit %d)\n", seconds_since(start).c_str(), result);
  std::filesystem::remove(scene_path);
  std::filesystem::remove(out_path);
  return result;
}
