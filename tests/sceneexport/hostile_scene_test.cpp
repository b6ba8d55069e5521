// The promise of the scene writer, tried on models holding hostile values:
// for every model a file can hold, `scene` writes text that `build`
// accepts, and a comparison of the model with its rebuild finds nothing
// that no drop line names. The models start as generated scenes; random
// fields then take values from the edges of their types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "compare/compare_command.h"
#include "model3di/writer.h"
#include "scene_fixture.h"
#include "scene_generator.h"

namespace t3di::test {
namespace {

// A xorshift generator, so a seed always gives the same bends and the seed printed by a failing
// test is enough to repeat it. A state of zero would stay zero for good; the + 7 keeps seed 0 from
// starting there.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 7) {}
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The low 11 bits are dropped and the next 32 returned.
    return static_cast<uint32_t>(state >> 11);
  }
  // Gives 0 to n - 1. An n of 0 gives 0 without moving the state on, which is no valid index into
  // an empty list.
  size_t below(size_t n) { return n == 0 ? 0 : next() % n; }

  // One draw in four is an arbitrary 32-bit value, the rest come from the table. The result is 64
  // bits wide so that both -2147483648 and 4294967295 fit before edge() narrows them.
  int64_t edge_int() {
    static const int64_t edges[] = {0,   1,   -1,  2,    3,     4,      5,     7,          31,        32,
                                    33,  112, 113, 127,  128,   255,    256,   300,        32767,     -32768,
                                    -2,  65535, 65536, 2147483647, -2147483647 - 1, 4294967295};
    return below(4) == 0 ? static_cast<int32_t>(next()) : edges[below(std::size(edges))];
  }
  template <typename T>
  T edge() {
    // The cast wraps to the width of the field, so one table serves all integer types: 300 becomes
    // 44 as uint8_t, 65535 becomes -1 as int16_t, and 4294967295 becomes -1 as int32_t.
    return static_cast<T>(edge_int());
  }
  // One draw in four is a plain multiple of 1/64 between -15.625 and 15.625. The table adds
  // negative zero, a subnormal (1e-40), both infinities and NaN, which does not compare equal even
  // to itself.
  float edge_float() {
    static const float edges[] = {0.0f,    -0.0f,  1.0f,     -1.0f,   0.5f,     -128.0f, 127.99609375f,
                                  1e30f,   -1e30f, 1e-40f,   65536.0f, 3.0f,    std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    return below(4) == 0 ? static_cast<float>(static_cast<int32_t>(next() % 2001) - 1000) / 64.0f
                         : edges[below(std::size(edges))];
  }
  // Names that strain a text format: empty, holding quotes, blanks, tabs or a line break, opening
  // with # or looking like a number. Two fill exactly 16 and 24 characters, leaving no room for a
  // terminator in a field of that size.
  std::string edge_name() {
    static const char* const names[] = {"",       "\"",       "a b",        "#x",  "sixteen_chars_xx", "\nx",
                                        "x\"y",   "-",        "7",          "TALK", "sitex",           "SITEX1",
                                        "DOOR_00", "a\tb",    "twenty_four_characters_x"};
    return names[below(std::size(names))];
  }
  // The list must not be empty, since below(0) gives 0 and items[0] would then be out of range.
  template <typename T>
  T& pick(std::vector<T>& items) {
    return items[below(items.size())];
  }
};

// One hostile change to one field; false when the model has no such field.
using Bend = bool (*)(Model&, Random&);

bool has_lod_parts(const Model& m) { return !m.lods.empty() && !m.lods[0].parts.empty(); }

// Each entry tests for what it needs before it changes anything, so one that returns false leaves
// the model as it was and another can be drawn in its place. The entries capture nothing, which
// lets them convert to plain function pointers.
const Bend kBends[] = {
    // A model name of 16 bytes is written whole, which build refuses: the
    // one case kept as it was.
    [](Model& m, Random& r) { m.name = r.edge_name().substr(0, 15); return true; },
    [](Model& m, Random& r) {
      switch (r.below(4)) {
        case 0: m.version = r.edge<uint32_t>(); break;
        case 1: m.mesh_type = r.edge<uint32_t>(); break;
        case 2: m.declared_lod_count = r.edge<uint32_t>(); break;
        // Replaces the bytes with 0 to 39 copies of one value, so the empty case is tried too.
        default: m.info_bytes.assign(r.below(40), 0xA5); break;
      }
      return true;
    },
    [](Model& m, Random& r) { m.registers.push_back(r.edge_name()); return true; },
    [](Model& m, Random&) { m.registers.clear(); return true; },
    [](Model& m, Random& r) {
      if (m.matrices.empty()) return false;
      r.pick(m.matrices)[r.below(16)] = r.edge_float();
      return true;
    },
    [](Model& m, Random& r) {
      if (m.materials.empty()) return false;
      Material& material = r.pick(m.materials);
      switch (r.below(8)) {
        case 0: material.shader = r.edge_name(); break;
        case 1: material.texanim_type = r.edge<uint8_t>(); material.texanim_frames = r.edge<uint8_t>(); break;
        // The type is set to 1 along with the time, so the time is tried on a material whose type
        // is not 0.
        case 2: material.texanim_time = r.edge<int16_t>(); material.texanim_type = 1; break;
        case 3: material.rgbgen.style = r.edge<uint8_t>(); material.rgbgen.reg = r.edge<uint8_t>(); break;
        case 4: material.alphagen.style = r.edge<uint8_t>(); material.alphagen.reg = r.edge<uint8_t>(); break;
        case 5: material.vgen.style = r.edge<uint8_t>(); material.vgen.reg = r.edge<uint8_t>(); break;
        // Gives 0 to 24, both ends included. Only the count changes; the texture slots keep their
        // contents, so filled slots may lie past the count and empty ones within it.
        case 6: material.texture_count = static_cast<uint32_t>(r.below(25)); break;
        // The slot is drawn from all 24 whatever texture_count says, so a name can land in a slot
        // past the count.
        default: material.textures[r.below(24)].name = r.edge_name(); break;
      }
      return true;
    },
    [](Model& m, Random&) { m.materials.clear(); return true; },
    [](Model& m, Random& r) {
      if (m.lods.empty()) return false;
      r.pick(m.lods).type = r.edge_name().substr(0, 4);
      return true;
    },
    [](Model& m, Random& r) {
      if (!has_lod_parts(m)) return false;
      r.pick(r.pick(m.lods).parts).parent = r.edge<int32_t>();
      return true;
    },
    [](Model& m, Random& r) {
      if (m.lods.empty() || m.lods[0].strips.empty()) return false;
      Strip& strip = r.pick(r.pick(m.lods).strips);
      switch (r.below(3)) {
        case 0: strip.material = r.edge<uint32_t>(); break;
        case 1: strip.bones[r.below(16)] = r.edge<uint8_t>(); break;
        // Gives 0 to 16, from no bones to all slots in use, without touching the bone numbers
        // themselves.
        default: strip.bone_count = static_cast<uint32_t>(r.below(17)); break;
      }
      return true;
    },
    [](Model& m, Random& r) {
      if (m.lods.empty() || m.lods[0].panm.empty()) return false;
      PanmRow& row = r.pick(m.lods[0].panm);
      switch (r.below(5)) {
        case 0: row.part = r.edge<uint8_t>(); break;
        case 1: row.matrix = r.edge<uint8_t>(); break;
        case 2: row.flags = r.edge<uint32_t>(); break;
        case 3: row.parent = r.edge<uint8_t>(); break;
        default: {
          PanmTrack& track = row.tracks[r.below(kPanmTrackCount)];
          track.style = r.edge<uint8_t>();
          track.param = r.edge<uint8_t>();
          break;
        }
      }
      return true;
    },
    [](Model& m, Random&) {
      if (m.lods.empty() || m.lods[0].panm.empty()) return false;
      // Makes two identical rows in succession. Passing push_back an element of the same vector is
      // allowed, even when the vector has to grow.
      m.lods[0].panm.push_back(m.lods[0].panm.back());
      return true;
    },
    [](Model& m, Random& r) {
      if (m.lights.empty()) return false;
      Light& light = r.pick(m.lights);
      switch (r.below(4)) {
        case 0: light.part = r.edge<uint8_t>(); break;
        case 1: light.style = r.edge<uint8_t>(); light.phase = r.edge<uint8_t>(); break;
        case 2: light.falloff = r.edge<uint8_t>(); break;
        default: light.cos_angle = r.edge_float(); break;
      }
      return true;
    },
    [](Model& m, Random& r) {
      UserPoint point;
      point.name = r.edge_name();
      point.part = r.edge<int32_t>();
      point.type = r.edge<int32_t>();
      // Adds 1 to 10 points equal in every field, so the name alone cannot tell them apart.
      const size_t copies = 1 + r.below(10);
      for (size_t k = 0; k < copies; ++k) m.user_points.push_back(point);
      return true;
    },
    [](Model& m, Random& r) {
      if (m.occ_records.empty()) return false;
      OcclusionRecord& record = r.pick(m.occ_records);
      // Only the record's counts change, while the vertex, plane and face lists keep their size. A
      // count can thus be negative or claim far more entries than the model has.
      switch (r.below(3)) {
        case 0: record.vert_count = r.edge<int32_t>(); break;
        case 1: record.plane_count = r.edge<int32_t>(); break;
        default: record.face_count = r.edge<int32_t>(); break;
      }
      return true;
    },
    [](Model& m, Random& r) {
      if (m.occ_faces.empty()) return false;
      r.pick(m.occ_faces).plane = r.edge<uint8_t>();
      return true;
    },
    [](Model& m, Random& r) {
      if (!m.collision || m.collision->sections.empty()) return false;
      CollisionSection& section = r.pick(m.collision->sections);
      // As with the occluder records, the counts change without the lists they count, and parent
      // may be negative or name no section.
      switch (r.below(6)) {
        case 0: section.vertex_count = r.edge<int32_t>(); break;
        case 1: section.face_count = r.edge<int32_t>(); break;
        case 2: section.volume_count = r.edge<int32_t>(); break;
        case 3: section.normal_count = r.edge<int32_t>(); break;
        case 4: section.sphere_radius = r.edge<int32_t>(); break;
        default: section.parent = r.edge<int32_t>(); break;
      }
      return true;
    },
    [](Model& m, Random& r) {
      if (!m.collision || m.collision->bullet_faces.empty()) return false;
      BulletFace& face = r.pick(m.collision->bullet_faces);
      // Two corners are the same vertex, so the triangle has no area and no normal can be worked
      // out from its corners. The normal index of -1 points at no stored normal either.
      face.corners = {0, 0, 1};
      face.normal_index = -1;
      return true;
    },
    [](Model& m, Random& r) {
      if (!m.collision || m.collision->volumes.empty()) return false;
      CollisionVolume& volume = r.pick(m.collision->volumes);
      if (r.below(2) == 0) {
        // The top bit is set whatever value is drawn; the other 31 bits come from the draw.
        volume.flags = r.edge<uint32_t>() | 0x80000000u;
        volume.type = r.edge<int32_t>();
      } else {
        // Gives -2 to 7, so negative, zero and small plane counts are all tried while the planes
        // stay as they are.
        volume.plane_count = static_cast<int32_t>(r.below(10)) - 2;
      }
      return true;
    },
    [](Model& m, Random& r) {
      if (!m.collision) return false;
      CollisionSection section;
      section.box_max = {r.edge<int32_t>(), 0, 0};
      section.sphere_radius = r.edge<int32_t>();
      // The new section goes last, so the positions of the existing sections do not shift.
      m.collision->sections.push_back(section);
      return true;
    },
};

// Bends that also leave a value build derives (face planes and boxes,
// occluder edges and spheres, light matrices) out of step with the values
// it derives it from.
const Bend kBendsOfDerivedValues[] = {
    [](Model& m, Random& r) {
      if (m.occ_faces.empty()) return false;
      r.pick(m.occ_faces).corners[r.below(3)] = r.edge<uint8_t>();
      return true;
    },
    [](Model& m, Random& r) {
      // Adds 1 to 200 vertices and a quarter as many planes, rounded down: 3 vertices bring no
      // plane, 200 bring 50. The new record's two counts match what was appended, so the record is
      // consistent although its shape is arbitrary.
      const size_t extra = 1 + r.below(200);
      for (size_t k = 0; k < extra; ++k) m.occ_verts.push_back({{r.edge_float(), 1, 2}});
      for (size_t k = 0; k < extra / 4; ++k) m.occ_planes.push_back({{0, 1, 0}, r.edge_float()});
      OcclusionRecord record;
      record.vert_count = static_cast<int32_t>(extra);
      record.plane_count = static_cast<int32_t>(extra / 4);
      m.occ_records.push_back(record);
      return true;
    },
    [](Model& m, Random& r) {
      if (m.lights.empty()) return false;
      // Moves the light along one axis and leaves the stored matrices alone, so the two no longer
      // agree.
      r.pick(m.lights).position[r.below(3)] = r.edge_float();
      return true;
    },
    [](Model& m, Random& r) {
      if (!m.collision || m.collision->bullet_faces.empty()) return false;
      BulletFace& face = r.pick(m.collision->bullet_faces);
      if (r.below(2) == 0) {
        // The corner may be negative or lie past the last vertex; the face's stored plane and box
        // are not updated.
        face.corners[r.below(3)] = r.edge<int16_t>();
      } else {
        face.normal_index = r.edge<int16_t>();
      }
      return true;
    },
    [](Model& m, Random& r) {
      if (!m.collision || m.collision->verts.empty()) return false;
      // Half the draws are forced to -128, which would otherwise come up only now and then from
      // the table.
      r.pick(m.collision->verts)[r.below(3)] = r.below(2) == 0 ? -128.0f : r.edge_float();
      return true;
    },
};

// The model as a file holds it; false when the writer refuses the model.
bool through_file(const Model& model, Model* read) {
  std::vector<uint8_t> bytes;
  if (write_model(model, &bytes) != 0) return false;
  return read_model_bytes(bytes.data(), bytes.size(), read) == 0;
}

// Here original is the bent model after its trip through the file, and text is the scene written
// from that model, not from the one bent in memory.
struct Trial {
  Model original;
  std::vector<std::string> new_drops;  // drops the bends raised
  std::string text;
};

// Only the drop messages are wanted, so the scene text itself is thrown away.
std::vector<std::string> drops_of(const Model& model) {
  SceneOutput out;
  scene_text(model, &out);
  return out.dropped;
}

// Bends `count` random fields of the generated model of `seed`; false when
// the bent model cannot be stored.
// With `derived_too`, bends of values build derives from are among them.
bool bent_model(uint32_t seed, bool skinned, size_t count, bool derived_too, Random& r, Trial* trial) {
  const Model base = build_from_text(generate_scene(seed, skinned));
  Model bent = base;
  // One number runs over both tables. With 20 entries in kBends, kind 22 is entry 2 of
  // kBendsOfDerivedValues; without derived_too such numbers are not drawn.
  const size_t kinds = std::size(kBends) + (derived_too ? std::size(kBendsOfDerivedValues) : 0);
  for (size_t k = 0; k < count; ++k) {
    // Draws again until a bend applies. This ends because some bends, such as the one for the
    // name, fit every model. Two rounds may hit the same field, so count is an upper limit on the
    // fields changed.
    for (;;) {
      const size_t kind = r.below(kinds);
      const Bend bend = kind < std::size(kBends) ? kBends[kind] : kBendsOfDerivedValues[kind - std::size(kBends)];
      if (bend(bent, r)) break;
    }
  }
  if (!through_file(bent, &trial->original)) return false;
  // Generated scenes may raise drops of their own. These are taken from the unbent model and
  // matched by their whole text, so a bend that raises the same message again does not count as
  // new.
  const std::vector<std::string> before = drops_of(base);
  SceneOutput out;
  trial->text = scene_text(trial->original, &out);
  for (const std::string& message : out.dropped) {
    if (std::find(before.begin(), before.end(), message) == before.end()) trial->new_drops.push_back(message);
  }
  return true;
}

TEST(HostileScenes, EveryBentModelWritesTextThatBuildAccepts) {
  size_t tried = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    Random r(seed);
    Trial trial;
    // Every third seed gives a skinned scene, and each model takes 1 to 6 bends. Models that
    // cannot be stored are passed over, as no file could hold them.
    if (!bent_model(seed, seed % 3 == 0, 1 + r.below(6), true, r, &trial)) continue;
    ++tried;
    // An assertion rather than an expectation, because rebuilding from text that build rejects
    // would tell nothing.
    ASSERT_EQ(scene_diagnostics(trial.text), std::vector<std::string>{}) << "seed " << seed << "\n" << trial.text;
    // The rebuild holds nothing more to drop: its own scene builds back to
    // the same model.
    const Model rebuilt = build_from_text(trial.text);
    SceneOutput again;
    const std::string second = scene_text(rebuilt, &again);
    // One message is allowed on the second pass; any other means the first rebuild still held
    // something the scene cannot express.
    for (const std::string& message : again.dropped) {
      EXPECT_EQ(message, "tangent and bitangent values (the scene keeps only the vertex layout)") << "seed " << seed;
    }
    // Compares the rebuild with its own rebuild, not with the original, whose dropped values may
    // rightly differ.
    EXPECT_EQ(model_differences(rebuilt, build_from_text(second)), std::vector<std::string>{})
        << "seed " << seed << "\n" << second;
    // Stops at the first failing seed, since each failure prints a whole scene.
    if (HasFailure()) break;
  }
  // Guards against an empty success: if the writer refused most models, the loop would pass having
  // checked little.
  EXPECT_GT(tried, 200u);
}

TEST(HostileScenes, WithoutDropLinesTheRebuildComparesTheSame) {
  size_t undropped = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    Random r(seed + 1000);
    Trial trial;
    // A single bend keeps a difference traceable to one field. Derived values are left out because
    // build works them out afresh, so they could differ with no drop line. Drops the unbent scene
    // already raises do not exclude a seed.
    if (!bent_model(seed, seed % 3 == 0, 1, false, r, &trial) || !trial.new_drops.empty()) continue;
    ++undropped;
    const Model rebuilt = build_from_text(trial.text);
    CompareReport report;
    compare_models(&report, "original", trial.original, "rebuilt", rebuilt);
    // When the comparison finds a model malformed, its list of differences is not judged.
    if (!report.malformed.empty()) continue;
    EXPECT_EQ(report.differences, std::vector<std::string>{}) << "seed " << seed << "\n" << trial.text;
    if (HasFailure()) break;
  }
  // Fails if nearly every bend raised a drop line, which would leave the comparison hardly tried.
  EXPECT_GT(undropped, 50u);
}

}  // namespace
}  // namespace t3di::test
