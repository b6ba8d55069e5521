/*
 * Tests a parsed scene as a whole and appends one message per failure to the context's
 * diagnostics. The entry point walks the levels of detail (strips, then parts, then panm rows),
 * then the collision sections, the lights and the user points. A failed check does not stop the
 * later ones, so a single run can report several unrelated mistakes, and the same message can
 * appear more than once. The scene itself is only read. The build goes on to assembly only if the
 * list is still empty afterwards.
 */
#include "scenebuild/check_scene.h"

#include <cstdio>
#include <string>

#include "cli/catalog.h"
#include "cli/console.h"
#include "scenebuild/collision_compile.h"

namespace t3di {
namespace {

void check_strips(Diagnostics& diagnostics, const Scene& scene, const SceneLod& lod) {
  const size_t part_count = lod.parts.size();
  for (const ScenePart& part : lod.parts) {
    for (const SceneStrip& strip : part.strips) {
      // A count of exactly 65535 passes, and as a triangle list that is 21845 whole triangles.
      if (strip.indices.size() > 65535) report_file(diagnostics, "a strip exceeds 65535 indices (u16 STRP count)");
      if (scene.skinned && strip.bones.empty()) report_file(diagnostics, "a skinned strip has no 'bones' table");
      for (uint8_t bone : strip.bones) {
        if (bone >= part_count) report_file(diagnostics, "a strip's bone table names a part the LOD lacks");
      }
    }
  }
}

void check_parts(Diagnostics& diagnostics, const SceneLod& lod, const std::string& number) {
  const int64_t part_count = static_cast<int64_t>(lod.parts.size());
  for (const ScenePart& part : lod.parts) {
    // The part count is signed so that a negative parent compares as smaller and passes, where an
    // unsigned comparison would turn it into a huge number.
    if (part.parent >= part_count) report_file(diagnostics, "lod " + number + " has a part whose parent it lacks");
    if (part.has_centre && !part.strips.empty()) {
      report_file(diagnostics, "lod " + number + ": a part that draws takes its sphere from its vertices (no centre)");
    }
  }
}

void check_panm_rows(Diagnostics& diagnostics, const Scene& scene, const SceneLod& lod, const std::string& number) {
  for (const PanmRow& row : lod.panm_rows) {
    // With 3 `mtrx` records the assembled model holds 4 matrices, so frame 3 passes and frame 4 is
    // reported.
    if (row.part >= lod.parts.size()) report_file(diagnostics, "panm in lod " + number + " names a missing part");
    // Frame 0 is the identity that the assembly puts before the `mtrx`
    // records, so an index equal to their number still names one.
    if (row.matrix > scene.matrices.size()) {
      report_file(diagnostics, "panm in lod " + number + " selects an mtrx frame the model lacks");
    }
  }
}

void check_sections(Diagnostics& diagnostics, const Scene& scene) {
  for (size_t s = 0; s < scene.sections.size(); ++s) {
    const SceneSection& section = scene.sections[s];
    const std::string number = std::to_string(s);
    // compile_face keeps appending normals past the limit and narrows the index to 16 bits, so an
    // overfull section is caught here rather than there.
    if (section.normals.size() > kMaxSectionVertices) {
      report_file(diagnostics, "cobj " + number + " exceeds 32768 collision normals (signed int16 indices)");
    }
    for (const CollisionVolume& volume : section.volumes) {
      // Four planes are the fewest that can enclose a bounded solid. Box and mesh volumes start
      // with 6, so this concerns volumes built plane by plane.
      if (volume.plane_count < 4) report_file(diagnostics, "cobj " + number + " has a volume with fewer than 4 planes");
    }
  }
}

}  // namespace

bool is_sitex_seat(const std::string& name) {
  return name.size() >= 5 && equals_ascii_folded(std::string_view(name).substr(0, 5), "sitex");
}


void check_scene(BuildContext& context, const Scene& scene) {
  Diagnostics& diagnostics = context.diagnostics;
  if (scene.name.empty()) report_file(diagnostics, "no 'model' record");
  if (scene.lods.empty()) report_file(diagnostics, "no 'lod' record");

  for (size_t l = 0; l < scene.lods.size(); ++l) {
    const SceneLod& lod = scene.lods[l];
    const std::string number = std::to_string(l);
    if (lod.parts.size() > kMaxLodParts) report_file(diagnostics, "lod " + number + " has more than 255 parts");
    check_strips(diagnostics, scene, lod);
    check_parts(diagnostics, lod, number);
    check_panm_rows(diagnostics, scene, lod, number);
  }

  check_sections(diagnostics, scene);

  const size_t lod0_parts = scene.lods.empty() ? 0 : scene.lods[0].parts.size();
  for (const Light& light : scene.lights) {
    // Part 0 passes even when level 0 is absent or has no parts.
    if (light.part != 0 && light.part >= lod0_parts) report_file(diagnostics, "a light names a part LOD 0 lacks");
  }

  size_t seats = 0;
  for (const UserPoint& point : scene.user_points) {
    if (is_sitex_seat(point.name)) ++seats;
  }
  if (seats > kMaxSitexSeats) report_file(diagnostics, "more than 8 sitex seats (retail's scan stops at 8)");

  // The notes go straight to stderr, so they appear ahead of the diagnostics, which read_scene
  // prints after this function returns.
  if (scene.user_points.size() > kAttachScanUserPoints) {
    print_to(stderr, "tessarin-3di: note: %zu user points; the item-effect attach scan only reads the first 16\n",
             scene.user_points.size());
  }
  if (context.stray_weighted_slots > 0) {
    print_to(stderr, "tessarin-3di: note: %d weighted bone slots lie outside their strip's bone table\n",
             context.stray_weighted_slots);
  }
  if (context.skipped_collinear_faces > 0) {
    print_to(stderr, "tessarin-3di: note: skipped %d collinear collision faces\n", context.skipped_collinear_faces);
  }
}

}  // namespace t3di
