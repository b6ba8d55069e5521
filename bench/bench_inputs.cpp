// Writes the deterministic inputs of the benchmark suite (scripts/bench):
//
//   bench_inputs rigid <vertices> <out.t3d> [shuffled]
//       A rigid scene with tangent frames: ribbons of 2 x 100 vertices (about
//       one triangle per vertex), 10000 vertices a strip, ten strips a part,
//       four materials; collision sections holding one face per ten render
//       vertices on wavy grids, each with a cvmesh ball and a box volume; 50
//       box occluders. With "shuffled", every strip's vertices and triangles
//       come in another order with their corners rotated, and every
//       section's faces too: the same model for `compare`.
//   bench_inputs skinned <vertices> <out.t3d>
//       A skinned scene without tangent frames: the same ribbons, every
//       vertex weighted over a three-bone table.
//   bench_inputs clips <clips> <bones> <frames> <out.t3a>
//       A clip set: a table row per clip; every bone keyed on every frame
//       slot about its own axis and an event on every frame slot. No
//       translations: at 60 bones x 300 frames they would take a clip past
//       the loader's 500000 bytes.
//   bench_inputs hostile <kind> <out.t3d>
//       About a megabyte of one record repeated, the shapes that cost the
//       most per input byte: "materials" (each becomes a 584-byte record),
//       "registers", "sections" (an empty collision section per line),
//       "errors" (a diagnostic per line), "strips" (empty strips) and
//       "planes" (one cvolume of some 40,000 planes, which builds; its solid
//       is what compare cannot afford to search), "cluster" and
//       "cluster_wide" (one strip of 8,000 triangles each a hair beyond the
//       one before, a different hair in each: compared with each other,
//       every triangle is a candidate counterpart of every other), "stack"
//       and "stack_wide" (the same with all triangles in one place, their u
//       a hair apart).
//   bench_inputs hostile-anim <kind> <out>
//       About a megabyte of the animation shapes that cost the most per
//       input byte: "table" (an .adm whose every row names a clip that is
//       absent) and "bones" (a t3a clip of some 20,000 bones, which
//       `anim build` refuses as over the loader's size).
//
// Numbers are written as the tool writes them (32-bit values with "%.9g"),
// and every output goes through the tool's own safe write.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "text/number_format.h"
#include "text/safe_write.h"

namespace {

using t3di::append_float;

constexpr int kRibbonWidth = 100;       // vertices along a ribbon row
constexpr int kRibbonsPerStrip = 50;    // 50 x 2 x 100 = 10000 vertices
constexpr int kStripsPerPart = 10;
constexpr int kMaterials = 4;
constexpr int kSectionFaces = 25000;    // faces per collision section, at most
constexpr int kOccluders = 50;

void append_int(std::string& out, long value) { out += std::to_string(value); }

// Appends " x y z ..." for floats.
void append_floats(std::string& out, std::initializer_list<float> values) {
  for (float v : values) {
    out += ' ';
    append_float(out, v);
  }
}

// A deterministic permutation of 0..n-1 (Fisher-Yates over mt19937, whose
// sequence the standard fixes, so every platform shuffles alike).
std::vector<int> permutation(int n, std::mt19937& random) {
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  for (int i = n - 1; i > 0; --i) {
    const int j = static_cast<int>(random() % static_cast<uint32_t>(i + 1));
    std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
  }
  return order;
}

struct StripVertex {
  float px, py, pz, nx, ny, nz, u, v;
};
struct Triangle {
  int a, b, c;
};

// The ribbons of one strip, placed at (x0, y0) in mission axes.
void ribbon_strip(float x0, float y0, std::vector<StripVertex>& vertices, std::vector<Triangle>& triangles) {
  vertices.clear();
  triangles.clear();
  for (int r = 0; r < kRibbonsPerStrip; ++r) {
    const int base = static_cast<int>(vertices.size());
    for (int row = 0; row < 2; ++row) {
      for (int i = 0; i < kRibbonWidth; ++i) {
        const float x = x0 + 0.02f * static_cast<float>(i);
        const float y = y0 + 0.04f * static_cast<float>(r) + 0.03f * static_cast<float>(row);
        const float z = 0.1f * std::sin(3.0f * x) * std::cos(2.0f * y);
        const float dx = -0.3f * std::cos(3.0f * x) * std::cos(2.0f * y);
        const float dy = 0.2f * std::sin(3.0f * x) * std::sin(2.0f * y);
        const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
        vertices.push_back({x, y, z, dx / len, dy / len, 1.0f / len, static_cast<float>(i) / (kRibbonWidth - 1),
                            static_cast<float>(r * 2 + row) / (2 * kRibbonsPerStrip)});
      }
    }
    for (int i = 0; i + 1 < kRibbonWidth; ++i) {
      const int a = base + i, b = a + 1, c = a + kRibbonWidth, d = c + 1;
      triangles.push_back({a, b, d});
      triangles.push_back({a, d, c});
    }
  }
}

// Reorders a strip's vertices and triangles and rotates each triangle's
// corners; the strip describes the same surface.
void shuffle_strip(std::vector<StripVertex>& vertices, std::vector<Triangle>& triangles, std::mt19937& random) {
  const std::vector<int> order = permutation(static_cast<int>(vertices.size()), random);
  std::vector<int> new_index(vertices.size());
  std::vector<StripVertex> moved(vertices.size());
  for (size_t k = 0; k < order.size(); ++k) {
    moved[k] = vertices[static_cast<size_t>(order[k])];
    new_index[static_cast<size_t>(order[k])] = static_cast<int>(k);
  }
  vertices.swap(moved);
  const std::vector<int> triangle_order = permutation(static_cast<int>(triangles.size()), random);
  std::vector<Triangle> reordered(triangles.size());
  for (size_t k = 0; k < triangle_order.size(); ++k) {
    const Triangle t = triangles[static_cast<size_t>(triangle_order[k])];
    const int a = new_index[static_cast<size_t>(t.a)], b = new_index[static_cast<size_t>(t.b)],
              c = new_index[static_cast<size_t>(t.c)];
    reordered[k] = k % 3 == 0 ? Triangle{a, b, c} : k % 3 == 1 ? Triangle{b, c, a} : Triangle{c, a, b};
  }
  triangles.swap(reordered);
}

void append_strip(std::string& out, const std::vector<StripVertex>& vertices, const std::vector<Triangle>& triangles,
                  const char* skin) {
  for (const StripVertex& v : vertices) {
    out += 'v';
    append_floats(out, {v.px, v.py, v.pz, v.nx, v.ny, v.nz, v.u, v.v});
    if (skin) out += skin;
    out += '\n';
  }
  for (const Triangle& t : triangles) {
    out += "t ";
    append_int(out, t.a);
    out += ' ';
    append_int(out, t.b);
    out += ' ';
    append_int(out, t.c);
    out += '\n';
  }
}

// Twelve outward triangles over the eight corners of a box, corner k at
// (k & 1, k & 2, k & 4) of the box.
constexpr int kBoxFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                  {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};

void append_box_corners(std::string& out, const char* keyword, float x, float y, float z, float size) {
  for (int k = 0; k < 8; ++k) {
    out += keyword;
    append_floats(out, {x + ((k & 1) ? size : 0.0f), y + ((k & 2) ? size : 0.0f), z + ((k & 4) ? size : 0.0f)});
    out += '\n';
  }
}

void append_box_faces(std::string& out, const char* keyword) {
  for (const auto& f : kBoxFaces) {
    out += keyword;
    for (int corner : f) {
      out += ' ';
      append_int(out, corner);
    }
    out += '\n';
  }
}

// A collision section: a wavy grid of about `faces` faces, a cvmesh ball and
// a box volume. Face order is shuffled on request.
void append_section(std::string& out, int section, int parts, int faces, bool shuffled, std::mt19937& random) {
  const int side = static_cast<int>(std::sqrt(faces / 2.0)) + 1;
  out += "cobj ";
  append_int(out, section % parts);
  append_floats(out, {static_cast<float>(section) * 4.0f, 0.0f, 0.0f});
  out += '\n';
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const float x = 0.25f * static_cast<float>(i) - 0.125f * side, y = 0.25f * static_cast<float>(j) - 0.125f * side;
      out += "cv";
      append_floats(out, {x, y, 1.5f * std::sin(0.37f * static_cast<float>(i)) * std::cos(0.23f * static_cast<float>(j))});
      out += '\n';
    }
  }
  std::vector<Triangle> grid;
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
      grid.push_back({a, b, d});
      grid.push_back({a, d, c});
    }
  }
  if (shuffled) {
    const std::vector<int> order = permutation(static_cast<int>(grid.size()), random);
    std::vector<Triangle> reordered(grid.size());
    for (size_t k = 0; k < order.size(); ++k) {
      const Triangle t = grid[static_cast<size_t>(order[k])];
      reordered[k] = k % 2 ? Triangle{t.b, t.c, t.a} : t;
    }
    grid.swap(reordered);
  }
  for (const Triangle& t : grid) {
    out += "cf ";
    append_int(out, t.a);
    out += ' ';
    append_int(out, t.b);
    out += ' ';
    append_int(out, t.c);
    out += '\n';
  }

  // A latitude-longitude ball of 8 rings and 12 segments.
  out += "cvmesh 2 0 ball\n";
  const int rings = 8, segments = 12;
  const float radius = 3.0f, cz = 6.0f;
  out += "vv 0 0 ";
  append_float(out, cz + radius);
  out += '\n';
  for (int r = 1; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
      out += "vv";
      append_floats(out, {static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                          static_cast<float>(radius * std::sin(theta) * std::sin(phi)),
                          static_cast<float>(cz + radius * std::cos(theta))});
      out += '\n';
    }
  }
  out += "vv 0 0 ";
  append_float(out, cz - radius);
  out += '\n';
  const int bottom = 1 + (rings - 1) * segments;
  auto face = [&out](int a, int b, int c) {
    out += "vf ";
    append_int(out, a);
    out += ' ';
    append_int(out, b);
    out += ' ';
    append_int(out, c);
    out += '\n';
  };
  for (int s = 0; s < segments; ++s) face(0, 1 + s, 1 + (s + 1) % segments);
  for (int r = 0; r + 1 < rings - 1; ++r) {
    for (int s = 0; s < segments; ++s) {
      const int a = 1 + r * segments + s, b = 1 + r * segments + (s + 1) % segments;
      face(a, a + segments, b);
      face(b, a + segments, b + segments);
    }
  }
  for (int s = 0; s < segments; ++s) {
    const int a = 1 + (rings - 2) * segments + s, b = 1 + (rings - 2) * segments + (s + 1) % segments;
    face(a, bottom, b);
  }
  out += "cvol 1 0 -2 -2 0 2 2 3\n";
}

std::string rigid_scene(long vertex_target, bool shuffled) {
  const long per_strip = 2L * kRibbonWidth * kRibbonsPerStrip;
  const long strips = std::max(1L, (vertex_target + per_strip / 2) / per_strip);
  const long parts = (strips + kStripsPerPart - 1) / kStripsPerPart;
  std::mt19937 random(20240611u);
  std::string out = "t3d 1\n# benchmark scene: rigid, tangent frames\nmodel bench_rigid\ntangents 1\n";
  const char* shaders[kMaterials] = {"VS_PHONGT", "FF_ST_OP", "VS_DOT3DIFF", "FF_ST_AB"};
  for (int m = 0; m < kMaterials; ++m) {
    out += "material ";
    out += shaders[m];
    out += "\ntexture surface";
    append_int(out, m);
    out += ".tga\n";
  }
  out += "lod 0 gnrc\n";
  std::vector<StripVertex> vertices;
  std::vector<Triangle> triangles;
  for (long p = 0; p < parts; ++p) {
    const float px = static_cast<float>(p % 8) * 2.5f, py = static_cast<float>(p / 8) * 2.5f;
    out += p == 0 ? "part -1" : "part 0";
    append_floats(out, {px, py, 0.0f});
    out += '\n';
    for (long s = p * kStripsPerPart; s < std::min(strips, (p + 1) * kStripsPerPart); ++s) {
      out += "strip ";
      append_int(out, s % kMaterials);
      out += s % kMaterials == 3 ? " 1\n" : "\n";
      ribbon_strip(px + 0.25f * static_cast<float>(s % 3), py + 0.1f * static_cast<float>(s % kStripsPerPart),
                   vertices, triangles);
      if (shuffled) shuffle_strip(vertices, triangles, random);
      append_strip(out, vertices, triangles, nullptr);
    }
  }
  for (long p = 0; p < parts && p < 255; ++p) {
    out += "panm ";
    append_int(out, p);
    out += p == 0 ? " -1\n" : " 0\n";
    if (p % 4 == 1) out += "track rotz 32 - 64 0 16384\n";
  }
  out += "userpoint hand 0 0 1.5 0 0 1 0\n";
  out += "light 0 0 0 2 0.5 8 0 0 0 255 240 200 255 240 200 0 0 0 -1 45\n";

  const long collision_faces = std::max(1000L, strips * per_strip / 10);
  const long sections = (collision_faces + kSectionFaces - 1) / kSectionFaces;
  for (long s = 0; s < sections; ++s)
    append_section(out, static_cast<int>(s), static_cast<int>(parts), static_cast<int>(collision_faces / sections),
                   shuffled, random);

  for (int o = 0; o < kOccluders; ++o) {
    out += "occ 1 0 0\n";
    append_box_corners(out, "ov", static_cast<float>(o % 10) * 3.0f, static_cast<float>(o / 10) * 3.0f, 0.0f,
                       1.0f + 0.1f * static_cast<float>(o % 7));
    append_box_faces(out, "of");
  }
  return out;
}

std::string skinned_scene(long vertex_target) {
  const long per_strip = 2L * kRibbonWidth * kRibbonsPerStrip;
  const long strips = std::max(1L, (vertex_target + per_strip / 2) / per_strip);
  const long parts = std::min(40L, strips + 1);
  std::string out = "t3d 1\n# benchmark scene: skinned\nmodel bench_skin\nskinned 1\nmaterial FF_ST_OP\ntexture skin.tga\n"
                    "material FF_ST_AB\ntexture hair.tga\nlod 0 gnrc\n";
  for (long p = 0; p < parts; ++p) {
    out += p == 0 ? "part -1" : "part ";
    if (p > 0) append_int(out, (p - 1) / 2);
    append_floats(out, {0.0f, 0.0f, 0.05f * static_cast<float>(p)});
    out += '\n';
  }
  std::vector<StripVertex> vertices;
  std::vector<Triangle> triangles;
  for (long s = 0; s < strips; ++s) {
    // Every strip stands in the last part (a skinned model counts them all
    // on part 0); each names three bones.
    out += "strip ";
    append_int(out, s % 2);
    out += s % 2 ? " 1\nbones " : "\nbones ";
    const long b = s % (parts - 2);
    append_int(out, b);
    out += ' ';
    append_int(out, b + 1);
    out += ' ';
    append_int(out, b + 2);
    out += '\n';
    ribbon_strip(0.3f * static_cast<float>(s), 0.0f, vertices, triangles);
    for (size_t k = 0; k < vertices.size(); ++k) {
      const StripVertex& v = vertices[k];
      const float w0 = 0.5f + 0.25f * std::sin(v.px * 4.0f), w1 = (1.0f - w0) * 0.7f;
      out += 'v';
      append_floats(out, {v.px, v.py, v.pz, v.nx, v.ny, v.nz, v.u, v.v});
      out += k % 3 ? " 0 1 2" : " 1 0 2";
      append_floats(out, {w0, w1, 1.0f - w0 - w1});
      out += '\n';
    }
    std::vector<StripVertex> none;
    append_strip(out, none, triangles, nullptr);
  }
  return out;
}

std::string clip_set(int clips, int bones, int frames) {
  std::string out = "t3a 1\n# benchmark clip set\nadm bench.adm\n";
  for (int c = 0; c < clips; ++c) {
    out += c == 0 ? "row anim_reset" : "row slot_";
    if (c > 0) append_int(out, c);
    out += " clip_";
    append_int(out, c);
    out += '\n';
  }
  for (int c = 0; c < clips; ++c) {
    out += "clip clip_";
    append_int(out, c);
    out += "\nflags 0x1\nframes ";
    append_int(out, frames);
    out += '\n';
    for (int b = 0; b < bones; ++b) {
      out += "bone ";
      append_int(out, b - 1);
      append_floats(out, {0.01f * static_cast<float>(b), 0.2f + 0.001f * static_cast<float>(c),
                          0.05f * static_cast<float>(b % 5), 0.1f * static_cast<float>(b % 7 + 1)});
      out += " bone_";
      append_int(out, b);
      out += '\n';
      // A turn about the bone's own unit axis.
      const double ax = std::sin(0.7 * b + 0.1), ay = std::cos(0.3 * b + c), az = 0.5 + 0.01 * b;
      const double norm = std::sqrt(ax * ax + ay * ay + az * az);
      for (int k = 0; k <= frames; ++k) {
        const double half = 0.3 * std::sin(0.02 * (k + c) + 0.1 * b);
        const double s = std::sin(half) / norm;
        out += " k";
        append_floats(out, {static_cast<float>(ax * s), static_cast<float>(ay * s), static_cast<float>(az * s),
                            static_cast<float>(std::cos(half))});
        out += '\n';
      }
    }
    for (int f = 0; f <= frames; ++f) {
      out += "event";
      append_floats(out, {1.4f, 0.0f, 0.01f * static_cast<float>(f % 17)});
      out += f % 30 == 0 ? " 0x1" : " 0";
      append_floats(out, {0.0f, 1.8f});
      out += '\n';
    }
  }
  return out;
}

// About a megabyte: `head`, then `line(i)` for i = 0, 1, ... until the text
// reaches a million bytes.
template <typename Line>
std::string repeated(const std::string& head, Line line) {
  std::string out = head;
  for (long i = 0; out.size() < 1000000; ++i) out += line(i);
  return out;
}

std::string hostile_scene(const std::string& kind) {
  const std::string part = "t3d 1\nmodel hostile\nmaterial FF_ST_OP\nlod\npart -1 0 0 0\n";
  if (kind == "materials")
    return repeated("t3d 1\nmodel hostile\n", [](long i) { return "material M" + std::to_string(i) + "\n"; }) +
           "lod\npart -1 0 0 0\n";
  if (kind == "registers")
    return repeated("t3d 1\nmodel hostile\n", [](long i) { return "register R" + std::to_string(i) + "\n"; }) +
           "material FF_ST_OP\nlod\npart -1 0 0 0\n";
  if (kind == "sections") return repeated(part, [](long) { return std::string("cobj 0\n"); });
  if (kind == "errors") return repeated(part, [](long i) { return "bogus " + std::to_string(i) + "\n"; });
  if (kind == "strips") return repeated(part, [](long) { return std::string("strip 0\n"); });
  if (kind == "cluster" || kind == "cluster_wide" || kind == "stack" || kind == "stack_wide") {
    // One strip of triangles a hair apart: each triangle lies 1e-8 m beyond
    // the one before it (1.1e-8 m in "cluster_wide"), so that all of them
    // lie within the render tolerance of each other, and every triangle of
    // one file is a candidate counterpart of every triangle of the other.
    // A "stack" keeps every triangle in one place and moves its u instead.
    const bool stack = kind.rfind("stack", 0) == 0;
    const float step = kind == "cluster" || kind == "stack" ? 1e-8f : 1.1e-8f;
    const long count = 8000;
    std::string out = part + "strip 0\n";
    for (long i = 0; i < count; ++i) {
      const float x = stack ? 0.0f : static_cast<float>(i) * step;
      const float u = stack ? static_cast<float>(i) * step : 0.0f;
      for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{0.01f, 0.0f}, std::pair{0.0f, 0.01f}}) {
        out += 'v';
        append_floats(out, {x + dx, dy, 0.0f, 0.0f, 0.0f, 1.0f, u, 0.0f});
        out += '\n';
      }
    }
    for (long i = 0; i < count; ++i)
      out += "t " + std::to_string(3 * i) + " " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + "\n";
    return out;
  }
  if (kind == "planes") {
    // Planes touching a ball of one metre, their normals spread evenly.
    const long count = 40000;
    std::string out = part + "cobj 0\ncvolume 1 0 -1 -1 -1 1 1 1\n";
    const double golden = 3.141592653589793 * (3 - std::sqrt(5.0));
    for (long i = 0; i < count; ++i) {
      const double z = 1 - 2 * (static_cast<double>(i) + 0.5) / count, r = std::sqrt(1 - z * z);
      const double a = golden * static_cast<double>(i);
      out += "cp";
      append_floats(out, {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)),
                          static_cast<float>(z), -1.0f});
      out += '\n';
    }
    return out;
  }
  return {};
}

std::string hostile_anim(const std::string& kind) {
  if (kind == "table")
    return repeated("\r\nanim_reset r\r\n", [](long i) {
      return "slot_" + std::to_string(i) + " m" + std::to_string(i) + "\r\n";
    });
  if (kind == "bones")
    return repeated("t3a 1\nclip many\nframes 1\n", [](long i) {
      return "bone " + std::to_string(i - 1) + " 0 0 0 0.1 b" + std::to_string(i) + "\n k 0 0 0 1\n k 0 0 0 1\n";
    });
  return {};
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_inputs rigid <vertices> <out.t3d> [shuffled]\n"
               "       bench_inputs skinned <vertices> <out.t3d>\n"
               "       bench_inputs clips <clips> <bones> <frames> <out.t3a>\n"
               "       bench_inputs hostile materials|registers|sections|errors|strips|planes|cluster|cluster_wide|\n"
               "                            stack|stack_wide <out.t3d>\n"
                "       bench_inputs hostile-anim table|bones <out>\n");
  return 2;
}

int write(const char* path, const std::string& text) {
  if (!t3di::write_file_safely(path, text)) {
    std::fprintf(stderr, "bench_inputs: cannot write %s\n", path);
    return 1;
  }
  std::printf("%s: %zu bytes\n", path, text.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "rigid") == 0) {
    const bool shuffled = argc == 5 && std::strcmp(argv[4], "shuffled") == 0;
    if (argc > 5 || (argc == 5 && !shuffled)) return usage();
    return write(argv[3], rigid_scene(std::atol(argv[2]), shuffled));
  }
  if (argc == 4 && std::strcmp(argv[1], "skinned") == 0) return write(argv[3], skinned_scene(std::atol(argv[2])));
  if (argc == 6 && std::strcmp(argv[1], "clips") == 0)
    return write(argv[5], clip_set(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])));
  if (argc == 4 && std::strcmp(argv[1], "hostile") == 0) {
    const std::string text = hostile_scene(argv[2]);
    return text.empty() ? usage() : write(argv[3], text);
  }
  if (argc == 4 && std::strcmp(argv[1], "hostile-anim") == 0) {
    const std::string text = hostile_anim(argv[2]);
    return text.empty() ? usage() : write(argv[3], text);
  }
  return usage();
}
