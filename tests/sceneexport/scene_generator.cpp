/*
 * Turns a seed into the text of a t3d scene, appending records line by line to one string while a
 * single pseudo-random sequence decides counts, options and values. The steps share state and so
 * run in a fixed order: the header settles the second texture coordinates and the frames,
 * materials are counted before strips pick from them, and level 0 leaves its part count for the
 * lights. Since the choices take from one sequence, adding or removing a draw changes what follows
 * it for the same seed.
 */
#include "scene_generator.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace t3di::test {
namespace {

// A 64-bit xorshift sequence. The + 1 keeps seed 0 off the all-zero state, which shifts and xors
// would leave at zero for good.
struct Random {
  uint64_t state;
  explicit Random(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  // The fraction runs from 0 to 1000002/1000003, so hi itself is not drawn; rounding to six digits
  // in num can still print it, as 2.999997 from the range 0 to 3 prints as 3.
  double real(double lo, double hi) { return lo + (hi - lo) * (next() % 1000003) / 1000003.0; }
};

// Gives six significant digits without trailing zeros. A nonzero magnitude below 0.0001 is printed
// with an exponent, such as 5e-05, and 255/256 = 0.99609375 becomes 0.996094, still nearest to the
// same multiple of 1/256.
std::string num(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", x);
  return buffer;
}

// A scene under construction.
struct Writer {
  Random r;
  bool skinned;
  bool uv1 = false;
  int registers = 2;
  int matrices = 0;
  // How many material records stand in the text so far; strip draws an id below it, so at least
  // one material must come first.
  int materials = 0;
  // Lights name parts of level 0, whatever levels follow, so this must be set before
  // lights_and_points draws a part below it.
  int lod0_parts = 0;
  std::string text;

  Writer(uint32_t seed, bool is_skinned) : r(seed), skinned(is_skinned) {}

  void line(const std::string& s) { text += s + "\n"; }
  std::string coord(double lo, double hi) { return num(r.real(lo, hi)); }
  // A multiple of 1/256 in [0, limit).
  std::string steps256(int limit) { return num(r.below(limit * 256) / 256.0); }

  void header(uint32_t seed) {
    line("t3d 1");
    line("model gen" + std::to_string(seed));
    if (skinned) line("skinned 1");
    uv1 = r.chance(50);
    if (uv1) line("uv1 1");
    if (r.chance(30)) line("tangents 1");
    line("register DOOR_00");
    line("register TALK");
    matrices = r.below(3);
    for (int m = 0; m < matrices; ++m) {
      const double a = r.real(-3, 3);
      line("mtrx " + num(std::cos(a)) + " " + num(-std::sin(a)) + " 0 " + num(std::sin(a)) + " " + num(std::cos(a)) +
           " 0 0 0 1");
    }
  }

  void material() {
    static const char* const shaders[] = {"FF_ST_OP", "FF_ST_AB", "VS_PHONGT", "FF_MT_OP#UV", "VS_SKBASIC"};
    line(std::string("material ") + shaders[r.below(5)]);
    const int textures = r.below(3);
    for (int t = 0; t < textures; ++t) {
      std::string record = "texture tex" + std::to_string(r.below(4)) + ".tga";
      if (r.chance(50)) record += " " + std::to_string(r.below(4)) + " " + std::to_string(r.below(2)) + " " +
                                  std::to_string(r.below(8)) + " " + std::to_string(r.below(3));
      line(record);
    }
    if (r.chance(30)) line("texanim 4 1 1");
    if (r.chance(30)) line("texanim 8 0 " + std::to_string(r.below(2000) - 1000));
    if (r.chance(40)) line("reflect " + std::to_string(r.below(256)) + " 7 200 " + std::to_string(r.below(256)));
    if (r.chance(30)) line("matflags " + std::to_string(r.below(256)));
    if (r.chance(30)) line("alphatest 128");
    if (r.chance(30)) line("glass 1");
    if (r.chance(30)) line("emissive 2");
    if (r.chance(50)) {
      if (r.chance(50)) {
        // Register-driven generators name register 0 or 1, which the two register lines of the
        // header cover; the others write -1 in that place.
        line("rgbgen 113 1 " + steps256(8) + " 255 230 180 1 2 3");
      } else {
        line("rgbgen 50 -1 " + steps256(8) + " 9 8 7 6 5 4 " + steps256(1));
      }
    }
    if (r.chance(50)) line("alphagen 66 -1 " + steps256(4) + " " + std::to_string(r.below(300) - 100) + " 255 " + steps256(1));
    if (r.chance(40)) line("alphagen 114 0 0.5 0 1");
    if (r.chance(50)) line("ugen 16 -1 " + steps256(2) + " -" + steps256(3) + " " + steps256(3) + " " + steps256(1));
    if (r.chance(50)) line("vgen 115 1 " + steps256(2) + " 0 1");
    ++materials;
  }

  // A vertex of a strip of part `part`; skinned vertices weigh on slots of
  // a bone table of `bones` entries.
  std::string vertex(int part, int bones) {
    // Skinned parts stand 3 units apart in z and their vertices stray at most 0.4 from there: part
    // 1 fills 2.6 to 3.4, clear of part 0 at -0.4 to 0.4.
    const double z0 = skinned ? 3.0 * part : 0.0;
    std::string v = "v " + coord(-2, 2) + " " + coord(-2, 2) + " " + num(z0 + r.real(-0.4, 0.4));
    // Replaces the wider rigid position. The draws for that first version have already moved the
    // sequence on, so leaving it out would change the skinned scenes.
    if (skinned) v = "v " + coord(-0.4, 0.4) + " " + coord(-0.4, 0.4) + " " + num(z0 + r.real(-0.4, 0.4));
    v += " " + coord(-1, 1) + " " + coord(-1, 1) + " " + coord(-1, 1) + " " + coord(-1, 2) + " " + coord(-1, 2);
    if (uv1) v += " " + coord(0, 1) + " " + coord(0, 1);
    if (skinned) {
      // Slots index the strip's bones line and are not part numbers. With one bone both are 0; the
      // weights sum to 1 either way and the third slot weighs nothing.
      const int a = r.below(bones), b = r.below(bones);
      v += " " + std::to_string(a) + " " + std::to_string(b) + " 0";
      v += r.chance(50) ? " 1 0 0" : " 0.25 0.75 0";
    }
    return v;
  }

  void strip(int part, int parent) {
    line("strip " + std::to_string(r.below(materials)) + (r.chance(30) ? " 1" : ""));
    int bones = 1;
    if (skinned) {
      if (parent >= 0 && r.chance(50)) {
        line("bones " + std::to_string(part) + " " + std::to_string(parent));
        bones = 2;
      } else {
        line("bones " + std::to_string(part));
      }
    }
    const int vertices = 3 + r.below(8);
    for (int k = 0; k < vertices; ++k) line(vertex(part, bones));
    const int triangles = 1 + r.below(2 * vertices);
    for (int k = 0; k < triangles; ++k) {
      // Each triangle gets three different corners: b lies 1 to vertices - 1 steps past a, modulo
      // the count, so with 5 vertices and a = 3 it is 4, 0, 1 or 2. The search for c ends because
      // there are at least 3 vertices.
      const int a = r.below(vertices);
      const int b = (a + 1 + r.below(vertices - 1)) % vertices;
      int c = r.below(vertices);
      while (c == a || c == b) c = (c + 1) % vertices;
      line("t " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
  }

  void track_row(int part, int parent) {
    std::string row = "panm " + std::to_string(part) + " " + std::to_string(parent);
    // The digits are drawn in decimal but stand after 0x, so a draw of 256 gives 0x256. Frame 1 is
    // named only where the header wrote a mtrx line.
    if (r.chance(25)) row += " 0x" + std::to_string(200 + r.below(700)) + (matrices > 0 ? " 1" : "");
    line(row);
    static const char* const targets[] = {"rotx", "roty", "rotz", "scalex", "scaley", "scalez", "trans"};
    for (int t = 0; t < 7; ++t) {
      if (!r.chance(35)) continue;
      std::string track = std::string("track ") + targets[t];
      switch (r.below(4)) {
        case 0: track += " 113 TALK"; break;
        case 1: track += " 114 0"; break;
        case 2: track += " 50 7"; break;
        default: track += " 16 -"; break;
      }
      track += " " + std::to_string(r.below(2000) - 1000) + " " + std::to_string(r.below(600) - 300) + " " +
               std::to_string(r.below(20000));
      // Index 6 is trans, the one target given an axis number here, from 1 to 3.
      if (t == 6 && r.chance(50)) track += " " + std::to_string(1 + r.below(3));
      line(track);
    }
  }

  void lod(int level) {
    line("lod " + std::to_string(level * 25) + (r.chance(50) ? " RIGD" : ""));
    const int parts = 1 + r.below(4);
    if (level == 0) lod0_parts = parts;
    for (int p = 0; p < parts; ++p) {
      // A parent is an earlier part, which keeps the tree free of cycles: part 3 draws from 0 to
      // 2, and part 0 is a root.
      const int parent = p == 0 ? -1 : r.below(p);
      const double z0 = skinned ? 3.0 * p : 0.0;
      std::string record = "part " + std::to_string(parent) + " " + coord(-1, 1) + " " + coord(-1, 1) + " " + num(z0);
      const bool draws = p == 0 || r.chance(75);
      if (!draws && r.chance(60)) record += " " + coord(-1, 1) + " 0.5 " + num(z0 + 0.25);
      line(record);
      if (!draws) continue;
      const int strips = 1 + r.below(3);
      for (int s = 0; s < strips; ++s) strip(p, parent);
    }
    // Rows cover the first parts in order without gaps, so a row's position matches its part
    // number. Their parents form a chain, p - 1, independent of the parents drawn for the parts.
    const int rows = r.below(parts + 1);
    for (int p = 0; p < rows; ++p) track_row(p, p == 0 ? -1 : p - 1);
  }

  void lights_and_points() {
    const int points = r.below(3);
    for (int k = 0; k < points; ++k) {
      line("userpoint pt" + std::to_string(k) + " " + coord(-2, 2) + " " + coord(-2, 2) + " " + coord(0, 3) + " 0 0 1 " +
           std::to_string(r.below(3)) + (r.chance(50) ? " 83" : ""));
    }
    const int lights = r.below(4);
    static const char* const angles[] = {"30", "22.5", "37.3", "45", "12.75", "60.1"};
    for (int k = 0; k < lights; ++k) {
      // A register-driven light puts the register number where other lights have a phase, so that
      // place holds 1 and not a fraction.
      const bool by_register = r.chance(30);
      std::string light = "light " + std::to_string(r.below(lod0_parts)) + " " + coord(-2, 2) + " " + coord(-2, 2) + " " +
                          coord(0, 3) + " " + coord(0, 1) + " " + coord(2, 9) + " " + (by_register ? "113" : "50") +
                          " " + steps256(4) + " " + (by_register ? "1" : steps256(1)) + " 255 230 180 10 20 30 " +
                          std::to_string(r.below(4));
      // The third direction value stays between -1 and -0.2, so the direction cannot be a zero
      // vector.
      if (r.chance(60)) light += " " + coord(-1, 1) + " " + coord(-1, 1) + " " + coord(-1, -0.2) + " " + angles[r.below(6)];
      line(light);
    }
  }

  void cube(const char* vertex_keyword, const char* face_keyword, double size, double z0, bool with_planes) {
    // Bits 0, 1 and 2 of k choose the sign of x, y and z: corner 5 lies at +x, -y, +z.
    for (int k = 0; k < 8; ++k) {
      line(std::string(vertex_keyword) + " " + num(k & 1 ? size : -size) + " " + num(k & 2 ? size : -size) + " " +
           num(z0 + (k & 4 ? size : -size)));
    }
    // Outward-wound triangles, two per side, with the side's plane index.
    static const int faces[12][4] = {{0, 2, 1, 0}, {1, 2, 3, 0}, {4, 5, 6, 1}, {5, 7, 6, 1},
                                     {0, 1, 4, 2}, {1, 5, 4, 2}, {2, 6, 3, 3}, {3, 6, 7, 3},
                                     {0, 4, 2, 4}, {2, 4, 6, 4}, {1, 3, 5, 5}, {3, 7, 5, 5}};
    for (const auto& f : faces) {
      line(std::string(face_keyword) + " " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
           std::to_string(f[2]) + (with_planes ? " " + std::to_string(f[3]) : ""));
    }
  }

  void collision(int sections) {
    for (int s = 0; s < sections; ++s) {
      line("cobj " + std::to_string(s) + (r.chance(60) ? " 0 0 " + coord(0, 2) : ""));
      const double z0 = skinned ? 3.0 * s : 0.0;
      // Kind 0 is a lone sphere and ends the section; 1 and 2 give vertices and faces, 3 a box
      // volume, 4 a volume with planes. The volume records can also join another kind by chance.
      const int kind = r.below(5);
      if (kind == 0) {
        line("csphere 0 0 " + num(z0) + " 0.5" + (r.chance(50) ? " -0.5 -0.5 " + num(z0 - 0.5) + " 0.5 0.5 " + num(z0 + 0.5) : ""));
        continue;
      }
      if (kind == 1 && r.chance(50)) line("csphere 0 0 " + num(z0) + " 0.75");
      if (kind <= 2) {
        const int vertices = 4 + r.below(5);
        for (int k = 0; k < vertices; ++k) line("cv " + coord(-1, 1) + " " + coord(-1, 1) + " " + num(z0 + r.real(-1, 1)));
        for (int k = 0; k + 2 < vertices; ++k) {
          std::string face = "cf " + std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + 2);
          switch (r.below(3)) {
            case 0: break;
            case 1: face += " " + std::to_string(r.below(8)) + " " + std::to_string(r.below(3)); break;
            default: face += std::string(" 2 1") + (r.chance(50) ? " 0 0 1" : " 0.6 0 -0.8"); break;
          }
          line(face);
        }
      }
      if (kind == 3 || r.chance(30)) line("cvol 1 0 -0.5 -0.5 " + num(z0 - 0.5) + " 0.5 0.5 " + num(z0 + 0.5));
      if (kind == 4 || r.chance(30)) {
        line("cvolume 2 3 -0.25 -0.25 " + num(z0) + " 0.25 0.25 " + num(z0 + 0.5));
        line("cp 1 0 0 -0.25");
        line("cp -1 0 0 -0.25 1");
        line("cp 0 1 0 -0.25");
        line("cp 0 -1 0 -0.25 -2");
        line("cp 0 0 1 " + num(-(z0 + 0.5)));
      }
      if (r.chance(25)) {
        line("cvmesh 3 0 lid");
        cube("vv", "vf", 0.25, z0 + 0.1, false);
      }
    }
    if (r.chance(25)) line("cxlt");
    if (r.chance(25)) line("cxlt 0 0.5 1.25");
  }

  void occluders() {
    const int count = r.below(3);
    for (int k = 0; k < count; ++k) {
      line("occ 1 " + std::to_string(r.below(2)) + " " + std::to_string(r.below(2)));
      const bool planes = r.chance(50);
      if (planes) {
        // Equals the size passed to cube below, and the planes stand in the order its faces name
        // them. Around the centre z = 1 the lower side lies at 0.6, so its normal 0 0 -1 gets the
        // offset 0.6; the upper side at 1.4 gets -1.4.
        const double s = 0.4;
        line("op 0 0 -1 " + num(-s + 1));
        line("op 0 0 1 " + num(-s - 1));
        line("op 0 -1 0 " + num(-s));
        line("op 0 1 0 " + num(-s));
        line("op -1 0 0 " + num(-s));
        line("op 1 0 0 " + num(-s));
      }
      cube("ov", "of", 0.4, 1.0, planes);
    }
  }
};

}  // namespace

// At least one material and one level are written, so the draws in strip and lights_and_points
// have something to choose from.
std::string generate_scene(uint32_t seed, bool skinned) {
  Writer w(seed, skinned);
  w.header(seed);
  const int materials = 1 + w.r.below(3);
  for (int m = 0; m < materials; ++m) w.material();
  const int lods = 1 + w.r.below(3);
  for (int level = 0; level < lods; ++level) w.lod(level);
  w.lights_and_points();
  w.occluders();
  w.collision(w.r.below(4));
  return w.text;
}

}  // namespace t3di::test
