// anim build, then anim scene, then anim build again must give the same
// bytes, for the sample sets in examples/ and for generated sets. Run in
// process through the commands' own stages; tests/cli runs the binary.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "anim/anim_build.h"
#include "anim/anim_scene.h"
#include "anim/t3a_sample_sets.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

using FileMap = std::map<std::string, std::string>;  // file name -> bytes

// Parses, checks and builds a set; the files keyed by their names.
FileMap build_text(const std::string& text, const std::string& out_path) {
  std::istringstream in(text);
  Diagnostics diagnostics;
  diagnostics.file_name = "set.t3a";
  const SourceSet set = parse_clip_set_text(in, diagnostics);
  if (diagnostics.messages.empty()) check_clip_set(set, diagnostics);
  EXPECT_EQ(diagnostics.messages, std::vector<std::string>{}) << text;
  BuiltClipSet built;
  EXPECT_TRUE(build_clip_set(set, "set.t3a", out_path, built)) << text;
  FileMap files;
  for (const OutputFile& file : built.files) files[file.path.substr(file.path.rfind('/') + 1)] = file.bytes;
  return files;
}

// The t3a text anim scene writes for the files, and its notes.
ClipText scene_of(const FileMap& files, const std::string& input_name) {
  ScratchDir dir;
  for (const auto& [name, bytes] : files) write_file(dir.file(name), bytes);
  ClipSet set;
  std::string message;
  ClipText out;
  EXPECT_TRUE(load_clip_set(dir.file(input_name), set, message)) << message;
  write_clip_set_text(out, set, input_name);
  clear_clip_set(set);
  return out;
}

// The text less its `bonepos` lines, and how many there were.
std::string without_bone_positions(const std::string& text, size_t& removed) {
  std::istringstream in(text);
  std::string line, kept;
  removed = 0;
  while (std::getline(in, line)) {
    if (line.rfind("bonepos ", 0) == 0) {
      ++removed;
      continue;
    }
    kept += line + "\n";
  }
  return kept;
}

// How many bones of all the clips hold a position that differs in any bit.
size_t bones_placed_differently(const FileMap& a, const FileMap& b) {
  size_t count = 0;
  for (const auto& [name, bytes] : a) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bad") != 0) continue;
    Clip x, y;
    const std::string& other = b.at(name);
    EXPECT_EQ(parse_clip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), x), 0);
    EXPECT_EQ(parse_clip(reinterpret_cast<const uint8_t*>(other.data()), other.size(), y), 0);
    for (size_t i = 0; i < x.bones.size() && i < y.bones.size(); ++i)
      if (std::memcmp(x.bones[i].position.data(), y.bones[i].position.data(), sizeof(ClipVector)) != 0) ++count;
    free_clip(x);
    free_clip(y);
  }
  return count;
}

// Builds, writes the scene text, builds that; both builds must agree byte
// for byte, and every `bonepos` line the scene wrote must be needed: without
// the lines, exactly that many bones move. Returns the number of lines.
size_t expect_round_trip(const std::string& text, const std::string& out_name) {
  ScratchDir dir;
  const FileMap first = build_text(text, dir.file(out_name));
  if (first.empty()) {
    ADD_FAILURE() << "nothing built";
    return 0;
  }
  const ClipText scene = scene_of(first, out_name);
  EXPECT_EQ(scene.notes, std::vector<std::string>{}) << scene.text;
  const FileMap second = build_text(scene.text, dir.file(out_name));
  EXPECT_EQ(second.size(), first.size()) << scene.text;
  for (const auto& [name, bytes] : first) {
    const auto again = second.find(name);
    EXPECT_TRUE(again != second.end() && again->second == bytes)
        << name << " differs after\n" << scene.text << "\nfrom\n" << text;
  }
  size_t bone_positions = 0;
  const FileMap unplaced = build_text(without_bone_positions(scene.text, bone_positions), dir.file(out_name));
  EXPECT_EQ(bones_placed_differently(first, unplaced), bone_positions) << scene.text;
  return bone_positions;
}

std::string read_example(const std::string& name) { return read_file(source_path("examples/" + name)); }

TEST(T3aRoundTrip, ExamplesBuildBackToTheSameBytes) {
  expect_round_trip(read_example("walker.t3a"), "walker.adm");
  expect_round_trip(read_example("lever.t3a"), "lever.bad");
}

TEST(T3aRoundTrip, GeneratedSetsBuildBackToTheSameBytes) {
  size_t bone_positions = 0;
  for (uint64_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    bone_positions += expect_round_trip(sample_table_set(seed), "sample.adm");
    bone_positions += expect_round_trip(sample_single_clip_set(seed), "single.bad");
    if (HasFailure()) break;
  }
  // The sets place bones far from their parents, where pivots miss bits.
  EXPECT_GT(bone_positions, 0u);
}

}  // namespace
}  // namespace t3di::test
