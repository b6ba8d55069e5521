// The promise of `anim scene`, tried on game files holding hostile values:
// for every table or clip that loads, the text it writes is accepted by
// `anim build`, and without a note the rebuilt files compare as the same
// animation. The files start as generated sets; random fields then take
// values from the edges of their types.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "anim/anim_build.h"
#include "anim/anim_compare.h"
#include "anim/anim_scene.h"
#include "anim/t3a_sample_sets.h"
#include "support/tool_runner.h"

namespace t3di::test {
namespace {

using FileMap = std::map<std::string, std::string>;  // file name -> bytes

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The files `anim build` makes of a text; empty when it refuses the text.
FileMap build_files(const std::string& text, const std::string& out_path, std::vector<std::string>* messages) {
  std::istringstream in(text);
  Diagnostics diagnostics;
  diagnostics.file_name = "set.t3a";
  const SourceSet set = parse_clip_set_text(in, diagnostics);
  if (diagnostics.messages.empty()) check_clip_set(set, diagnostics);
  *messages = diagnostics.messages;
  FileMap files;
  BuiltClipSet built;
  if (!diagnostics.messages.empty() || !build_clip_set(set, "set.t3a", out_path, built)) return files;
  for (const OutputFile& file : built.files) files[file.path.substr(file.path.rfind('/') + 1)] = file.bytes;
  return files;
}

void bend_clip(Clip& clip, SampleRandom& r) {
  const size_t n = clip.bones.size();
  ClipBone& bone = clip.bones[r.below(static_cast<uint32_t>(n))];
  KeyChannel& channel = clip.channels[r.below(static_cast<uint32_t>(n))];
  switch (r.below(12)) {
    case 0: clip.version = r.below(4); break;
    case 1: bone.name = std::string(32, 'n'); break;
    case 2: bone.name = "a\"b"; break;
    case 3: bone.parent = static_cast<int32_t>(r.below(9)) - 2; break;
    case 4: channel.keys[r.below(static_cast<uint32_t>(channel.keys.size()))][r.below(4)] = kInfinity; break;
    case 5: channel.keys[r.below(static_cast<uint32_t>(channel.keys.size()))][r.below(4)] = 0.25f; break;
    case 6: bone.length = std::numeric_limits<float>::quiet_NaN(); break;
    case 7:
      if (!channel.durations.empty()) channel.durations[0] = 0;
      break;
    case 8:
      if (!clip.events.empty()) clip.events.pop_back();
      break;
    case 9: clip.fps = r.next(); break;
    case 10: clip.frames = 0; break;
    default:
      // A clip longer than the loader takes: many frames of translations.
      clip.frames = 12000;
      clip.flags |= kClipFlagTranslations;
      for (KeyChannel& c : clip.channels) c.durations.assign(c.keys.size(), 1), c.durations.back() = 12001;
      clip.events.clear();
      break;
  }
  // The counts the writer lays out follow the arrays.
  for (KeyChannel& c : clip.channels) c.key_count = static_cast<uint32_t>(c.keys.size());
  clip.event_count = clip.events.size();
  if (clip.flags & kClipFlagTranslations) clip.translations.resize(n * (uint64_t(clip.frames) + 1));
  clip.translation_count = clip.translations.size();
}

// A hostile slot key, quoted in the table file so that the reader takes it.
std::string bent_key(SampleRandom& r) {
  static const char* const keys[] = {"anim idle", "anim_idle;x", "anim_\x01idle", "anim_,idle", "anim_//idle"};
  return keys[r.below(5)];
}

struct Bent {
  FileMap files;
  std::string input;  // the file anim scene reads
};

// The built files of a generated set with one field bent; false when the
// bent clip cannot be stored.
bool bent_files(uint64_t seed, bool table, SampleRandom& r, Bent* bent) {
  std::vector<std::string> messages;
  ScratchDir dir;
  const std::string out_name = table ? "sample.adm" : "single.bad";
  const std::string source = table ? sample_table_set(seed) : sample_single_clip_set(seed);
  bent->files = build_files(source, dir.file(out_name), &messages);
  bent->input = out_name;
  if (bent->files.empty()) return false;
  std::vector<std::string> clips;
  for (const auto& [name, bytes] : bent->files) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bad") == 0) clips.push_back(name);
  }
  if (table && r.chance(3)) {
    // A row of a hostile key beside the others.
    std::string& adm = bent->files[out_name];
    const size_t end = adm.rfind("\r\n\r\n\r\n");
    const std::string& clip = clips[r.below(static_cast<uint32_t>(clips.size()))];
    adm.insert(end, "\r\n\"" + bent_key(r) + "\"\t\t\t\t\"" + clip + "\"");
    return true;
  }
  const std::string name = clips[r.below(static_cast<uint32_t>(clips.size()))];
  std::string& bytes = bent->files[name];
  Clip clip;
  if (parse_clip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), clip) != 0) return false;
  bend_clip(clip, r);
  std::vector<uint8_t> stored;
  const bool ok = serialize_clip(clip, stored) == 0;
  free_clip(clip);
  if (!ok) return false;
  bytes.assign(stored.begin(), stored.end());
  if (!table && r.chance(3)) {
    // A single clip whose file name is no bare name in the text.
    bent->files["we|ird.bad"] = bytes;
    bent->files.erase(name);
    bent->input = "we|ird.bad";
  }
  return true;
}

// The differences anim compare finds between two loaded sets.
std::vector<std::string> set_differences(const ClipSet& expected, const ClipSet& actual) {
  AnimCompareReport report;
  compare_tables(expected, actual, report);
  for (const LoadedClip& e : expected.clips) {
    for (const LoadedClip& a : actual.clips) {
      if (equals_ignoring_case(e.name, a.name) || (expected.clips.size() == 1 && actual.clips.size() == 1))
        compare_clips(e, a, report);
    }
  }
  return report.differences;
}

TEST(HostileClipSets, EveryLoadedSetWritesTextThatAnimBuildAccepts) {
  const std::string reset_note =
      "the table has no reset row naming a clip the scene holds: `anim build` refuses it, as the game cannot load it";
  size_t tried = 0, unnoted = 0;
  for (uint64_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SampleRandom r(seed + 77);
    const bool table = seed % 2 == 0;
    Bent bent;
    if (!bent_files(seed, table, r, &bent)) continue;
    ScratchDir input, output;
    for (const auto& [name, bytes] : bent.files) write_file(input.file(name), bytes);
    ClipSet set;
    std::string message;
    if (!load_clip_set(input.file(bent.input), set, message)) continue;
    ++tried;
    ClipText text;
    write_clip_set_text(text, set, bent.input);

    // The same out path the files came from: a table, or one clip.
    const std::string out_name = table ? "sample.adm" : "single.bad";
    std::vector<std::string> messages;
    const FileMap rebuilt = build_files(text.text, output.file(out_name), &messages);
    EXPECT_EQ(messages, std::vector<std::string>{}) << text.text;
    // Refused as the notes say: a table that lost its reset row, or a set
    // whose every clip was left out.
    const bool refused_by_design =
        text.clip_records == 0 ||
        (table && std::find(text.notes.begin(), text.notes.end(), reset_note) != text.notes.end());
    EXPECT_EQ(rebuilt.empty(), refused_by_design) << text.text;
    if (text.notes.empty() && !rebuilt.empty()) {
      ++unnoted;
      for (const auto& [name, bytes] : rebuilt) write_file(output.file(name), bytes);
      ClipSet again;
      ASSERT_TRUE(load_clip_set(output.file(out_name), again, message)) << message;
      EXPECT_EQ(set_differences(set, again), std::vector<std::string>{}) << text.text;
      clear_clip_set(again);
    }
    clear_clip_set(set);
    if (HasFailure()) break;
  }
  EXPECT_GT(tried, 80u);
  EXPECT_GT(unnoted, 10u);
}

}  // namespace
}  // namespace t3di::test
