// Reading t3a text into a SourceSet.

#include <cstdint>
#include <limits>

#include "anim/clip_set_text.h"
#include "text/line_reader.h"
#include "text/record_line.h"

namespace t3di {

namespace {

// Builds a set in one pass over the lines, then one pass over the bones. Each line is split into
// fields and sent by its keyword to a function that reads the remaining fields into the set or
// reports what is wrong with them. The shared state holds the current clip and bone, so a record
// attaches to the `clip` and `bone` lines that came last. Whether durations are consistent is
// known only once the keys are all in, so each bone leaves a note that is judged after the last
// line.
constexpr int64_t kWordMax = 0xffffffff;

// What the end-of-file duration rule needs to know of each bone.
struct NotedBone {
  // Indexes rather than pointers, because the clip and bone lists may move their contents as they
  // grow.
  size_t clip = 0;
  size_t bone = 0;
  // The line of the `bone` record, so that a mix of keys found at the end of the text is still
  // reported where the bone starts.
  int32_t line = 0;
  uint64_t keys_with_duration = 0;
  uint64_t keys_without_duration = 0;
};

struct ParseState {
  ParseState(SourceSet& s, Diagnostics& d) : set(s), diagnostics(d) {}

  SourceSet& set;
  Diagnostics& diagnostics;
  int32_t line_number = 0;
  bool have_clip = false;  // the current clip is set.clips.back()
  bool have_bone = false;  // the current bone is its bones.back() and noted.back()
  std::vector<NotedBone> noted;
  FieldLine line;

  void fail(const std::string& message) { report(diagnostics, line_number, message); }
  SourceClip& clip() { return set.clips.back(); }
  SourceBone& bone() { return set.clips.back().bones.back(); }
};

std::string backticked(const std::string& keyword) { return "`" + keyword + "`"; }

// The range 1 to 1 makes the read itself the version test, so `t3a 2` fails. The line must hold at
// least one field.
bool is_header(FieldLine& line) {
  int64_t version = 0;
  return line.fields[0] == "t3a" && read_int_in(line, 1, 1, version) && !has_more(line);
}

void parse_adm(ParseState& s) {
  std::string name;
  if (!read_text(s.line, name) || name.empty() || has_more(s.line)) return s.fail("adm needs one name");
  s.set.table_name = name;
}

void parse_row(ParseState& s) {
  TableRow row;
  if (!read_text(s.line, row.key) || row.key.empty()) return s.fail("row needs a slot key");
  std::string name;
  while (read_text(s.line, name)) {
    if (name.empty()) return s.fail("row '" + row.key + "' names an empty clip");
    row.variants.push_back(name);
  }
  if (row.variants.empty()) return s.fail("row '" + row.key + "' names no clip");
  s.set.rows.push_back(std::move(row));
}

// The clip is added before its name is checked: after a bad `clip` line the records that follow
// still land in a clip of their own, not in the one before. clip_lines grows in the same step to
// stay index for index with the clips.
void parse_clip_record(ParseState& s) {
  s.set.clips.emplace_back();
  s.set.clip_lines.push_back(s.line_number);
  s.have_clip = true;
  // The new clip has no bones yet, so key lines must be refused until a `bone` line comes.
  s.have_bone = false;
  std::string name;
  if (!read_text(s.line, name) || name.empty() || has_more(s.line)) return s.fail("clip needs one name");
  s.clip().name = name;
}

// `fps`, `frames`, `version` and `flags`: one 32-bit word each.
void parse_clip_word(ParseState& s, const std::string& keyword) {
  int64_t value = 0;
  if (!read_int_in(s.line, 0, kWordMax, value) || has_more(s.line))
    return s.fail(keyword + " needs one whole number from 0 to 0xffffffff");
  // The cast keeps all 32 bits; version is signed, so 0xffffffff is stored there as -1.
  const uint32_t word = static_cast<uint32_t>(value);
  SourceClip& clip = s.clip();
  if (keyword == "fps") clip.fps = word;
  else if (keyword == "frames") clip.frames = word;
  else if (keyword == "version") clip.version = static_cast<int32_t>(word);
  else clip.flags = word;
}

void parse_bone(ParseState& s) {
  int64_t parent = 0;
  SourceBone bone;
  if (!read_int_in(s.line, -1, std::numeric_limits<int32_t>::max(), parent) ||
      !read_reals(s.line, 3, bone.pivot.data()) || !read_real(s.line, bone.length) || !read_text(s.line, bone.name) ||
      has_more(s.line))
    return s.fail("bone needs a parent, a pivot, a length and a name");
  bone.parent = static_cast<int32_t>(parent);
  SourceClip& clip = s.clip();
  // The bones of a clip mostly hold as many keys and translations as the
  // bone before; room for that many spares growing the lists line by line.
  if (!clip.bones.empty()) {
    bone.keys.reserve(clip.bones.back().keys.size());
    bone.translations.reserve(clip.bones.back().translations.size());
  }
  clip.bones.push_back(std::move(bone));
  s.have_bone = true;
  // One note is added with each bone, which keeps noted.back() on the same bone as bones.back()
  // for the key counts.
  NotedBone noted;
  noted.clip = s.set.clips.size() - 1;
  noted.bone = clip.bones.size() - 1;
  noted.line = s.line_number;
  s.noted.push_back(noted);
}

// A key without a duration.
void add_key(ParseState& s, const SourceQuaternion& key) {
  s.bone().keys.push_back(key);
  ++s.noted.back().keys_without_duration;
}

// Nothing is stored until the whole line is accepted, so a bad duration adds neither the key nor a
// duration.
void parse_key(ParseState& s) {
  SourceQuaternion key;
  if (!read_reals(s.line, 4, key.data())) return s.fail("k needs four quaternion components");
  if (!has_more(s.line)) return add_key(s, key);
  int64_t duration = 0;
  if (!read_int_in(s.line, 1, 65535, duration) || has_more(s.line))
    return s.fail("a key duration is one whole number from 1 to 65535");
  s.bone().keys.push_back(key);
  s.bone().durations.push_back(static_cast<uint16_t>(duration));
  ++s.noted.back().keys_with_duration;
}

// `tr` and `bonepos`: three reals and nothing after.
bool read_triple(FieldLine& line, SourceVector& out) {
  return read_reals(line, 3, out.data()) && !has_more(line);
}

void parse_translation(ParseState& s) {
  SourceVector translation;
  if (!read_triple(s.line, translation)) return s.fail("tr needs three components");
  s.bone().translations.push_back(translation);
}

void parse_bone_position(ParseState& s) {
  SourceVector position;
  if (!read_triple(s.line, position)) return s.fail("bonepos needs three components");
  s.bone().has_position = true;
  s.bone().position = position;
}

void parse_event(ParseState& s) {
  SourceEvent event;
  int64_t trigger = 0;
  if (!read_reals(s.line, 3, event.velocity.data()) || !read_int_in(s.line, 0, kWordMax, trigger) ||
      !read_real(s.line, event.bottom) || !read_real(s.line, event.top) || has_more(s.line))
    return s.fail("event needs a velocity, a trigger word, a bottom and a top");
  event.trigger = static_cast<uint32_t>(trigger);
  s.clip().events.push_back(event);
}

// The order of the tests guards clip() and bone(): `adm`, `row` and `clip` are accepted at any
// point, the next group needs a clip, and the last needs a bone. An unknown keyword ahead of the
// first clip is therefore reported as coming before any clip.
void parse_record(ParseState& s) {
  const std::string& keyword = s.line.fields[0];
  // Key lines are nearly all of a clip set.
  if (s.have_bone && keyword == "k") return parse_key(s);
  if (keyword == "adm") return parse_adm(s);
  if (keyword == "row") return parse_row(s);
  if (keyword == "clip") return parse_clip_record(s);
  if (!s.have_clip) return s.fail(backticked(keyword) + " before any clip");
  if (keyword == "fps" || keyword == "frames" || keyword == "version" || keyword == "flags")
    return parse_clip_word(s, keyword);
  if (keyword == "bone") return parse_bone(s);
  if (keyword == "event") return parse_event(s);
  const bool bone_record = keyword == "k" || keyword == "tr" || keyword == "bonepos";
  if (bone_record && !s.have_bone) return s.fail(backticked(keyword) + " before any bone");
  if (keyword == "k") return parse_key(s);
  if (keyword == "tr") return parse_translation(s);
  if (keyword == "bonepos") return parse_bone_position(s);
  s.fail("unknown record " + backticked(keyword));
}

// A bone states durations on all its keys or on none; frames + 1 keys that
// all last one frame are the same as keys without durations.
void apply_duration_rule(ParseState& s) {
  // This waits for the end of the text because `frames` may follow the bones it governs.
  for (const NotedBone& noted : s.noted) {
    const SourceClip& clip = s.set.clips[noted.clip];
    SourceBone& bone = s.set.clips[noted.clip].bones[noted.bone];
    if (noted.keys_with_duration != 0 && noted.keys_without_duration != 0) {
      report(s.diagnostics, noted.line, "bone '" + bone.name + "' states a duration on some keys and not on others");
      continue;
    }
    // The sum is taken in 64 bits so that a frame count of 0xffffffff does not wrap to 0. With
    // frames 29, a bone of 30 keys each lasting 1 loses its durations, while one of 12 keys keeps
    // them.
    if (bone.durations.empty() || bone.keys.size() != uint64_t(clip.frames) + 1) continue;
    bool all_one = true;
    for (uint16_t duration : bone.durations) all_one = all_one && duration == 1;
    if (all_one) bone.durations.clear();
  }
}

}  // namespace

SourceSet parse_clip_set_text(std::istream& in, Diagnostics& diagnostics) {
  SourceSet set;
  ParseState s(set, diagnostics);
  bool header_seen = false;
  const bool read_through = for_each_line(in, [&](std::string_view text) {
    // Stops at the largest int32_t, since going past it would be signed overflow.
    if (s.line_number < std::numeric_limits<int32_t>::max()) ++s.line_number;
    diagnostics.line_number = s.line_number;
    // Key lines without a duration are nearly all of a clip set.
    SourceQuaternion key;
    // have_bone is set only after the header, so this shortcut cannot let a key in ahead of it. A
    // line that read_plain_record declines goes on to the full split below.
    if (s.have_bone && read_plain_record(text, "k", 4, key.data())) {
      add_key(s, key);
      return true;
    }
    split_fields_into(s.line, cut_comment(text), NonFinitePolicy::reject);
    if (!s.line.error.empty()) {
      s.fail(s.line.error);
      return true;
    }
    // Lines without fields are passed over here, so they may precede the header.
    if (s.line.fields.empty()) return true;
    if (!header_seen) {
      if (!is_header(s.line)) {
        s.fail("a clip set starts with `t3a 1`");
        return false;
      }
      header_seen = true;
      return true;
    }
    parse_record(s);
    return true;
  });
  if (!read_through) return set;  // a bad header: nothing after it is read
  // A text of nothing but blank lines and comments also ends here.
  if (!header_seen) report(diagnostics, s.line_number, "the file is empty");
  apply_duration_rule(s);
  return set;
}

}  // namespace t3di
