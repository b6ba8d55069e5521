// `anim build`.

#include <filesystem>
#include <fstream>

#include "anim/anim_build.h"
#include "cli/console.h"
#include "text/safe_write.h"

namespace t3di {

namespace fs = std::filesystem;

namespace {

void print_messages(const Diagnostics& diagnostics) {
  for (const std::string& message : diagnostics.messages) print_line(stderr, message);
}

// Table mode puts each clip beside the table; the clip name is a bare file
// name (check_clip_set saw to that), so the file stays in that folder.
std::string clip_path_beside(const std::string& out_path, const std::string& clip_name) {
  // An out path without a folder part, such as "walk.adm", has an empty parent, so a clip "idle"
  // becomes plain "idle.bad" in the current folder. With "out/walk.adm" the same clip becomes
  // "out/idle.bad".
  const fs::path directory = fs::path(out_path).parent_path();
  if (directory.empty()) return clip_name + ".bad";
  return (directory / (clip_name + ".bad")).string();
}

// Encodes one clip and reads it back; prints the failure.
bool build_clip(const SourceSet& set, size_t index, const std::string& set_path, const SourceClip* rig,
                std::string& bytes) {
  const SourceClip& source = set.clips[index];
  std::vector<uint8_t> encoded;
  std::string message;
  if (!encode_clip(source, rig, encoded, message)) {
    // The set's clip_lines runs parallel to its clips, so the same index finds the line of the t3a
    // text to blame in the message.
    print_line(stderr, set_path + ":" + std::to_string(set.clip_lines[index]) + ": clip '" + source.name + "': " + message);
    return false;
  }
  Clip read_back;
  const bool reads_back = parse_clip(encoded.data(), encoded.size(), read_back) == 0;
  // The parsed clip serves only as a test of the bytes. It is freed before the result is looked
  // at, so both outcomes release it.
  free_clip(read_back);
  if (!reads_back) {
    print_line(stderr, "tessarin-3di: clip '" + source.name + "' does not read back");
    return false;
  }
  bytes.assign(encoded.begin(), encoded.end());
  return true;
}

}  // namespace

const SourceClip* find_rig_clip(const SourceSet& set) {
  // An empty name means there is no reset row to follow. Leaving here keeps an empty name from
  // being matched against the clips; otherwise the first match in set order wins.
  const std::string name = find_reset_clip_name(set.rows);
  if (name.empty()) return nullptr;
  for (const SourceClip& clip : set.clips)
    if (equals_ignoring_case(clip.name, name)) return &clip;
  return nullptr;
}

bool build_clip_set(const SourceSet& set, const std::string& set_path, const std::string& out_path,
                    BuiltClipSet& built) {
  // Clearing first means a reused object carries nothing over. After a failure it may still hold
  // the clips finished so far, so the caller must not write them.
  built = BuiltClipSet{};
  if (set.clips.empty()) {
    print_to(stderr, "tessarin-3di: the set holds no clip\n");
    return false;
  }
  const fs::path out = fs::path(out_path);
  built.clip_mode = equals_ignoring_case(out.extension().string(), ".bad");
  if (built.clip_mode && (set.clips.size() != 1 || !set.rows.empty())) {
    print_to(stderr, "tessarin-3di: a .bad output takes one clip and no table row\n");
    return false;
  }
  if (!built.clip_mode && set.rows.empty()) {
    print_to(stderr, "tessarin-3di: the set holds no table row (write one clip as .bad instead)\n");
    return false;
  }
  // A differing table name draws a note and the build goes on, since the out path decides where
  // the table goes.
  if (!set.table_name.empty() &&
      (built.clip_mode || !equals_ignoring_case(out.filename().string(), set.table_name)))
    print_line(stderr, "tessarin-3di: note: the set names its table '" + set.table_name + "'; -o writes " + out_path);

  // A lone .bad has no rows to name a rig, so it is encoded with a null one, as are table clips
  // when no rig clip is found.
  const SourceClip* rig = built.clip_mode ? nullptr : find_rig_clip(set);
  for (size_t i = 0; i < set.clips.size(); ++i) {
    OutputFile file;
    if (!build_clip(set, i, set_path, rig, file.bytes)) return false;
    file.path = built.clip_mode ? out_path : clip_path_beside(out_path, set.clips[i].name);
    built.clip_bytes += file.bytes.size();
    built.files.push_back(std::move(file));
  }
  if (!built.clip_mode) {
    OutputFile table;
    std::string message;
    if (!encode_table(set.rows, table.bytes, message)) {
      print_line(stderr, "tessarin-3di: " + message);
      return false;
    }
    table.path = out_path;
    built.files.push_back(std::move(table));
  }
  return true;
}

int anim_build(const std::string& set_path, const std::string& out_path) {
  std::error_code error;
  std::ifstream in;
  // On some platforms a stream opens a directory without complaint and fails only on reading, so
  // directories are ruled out first. Passing the error code keeps the test from throwing on an
  // unreadable path.
  if (!fs::is_directory(set_path, error)) in.open(set_path, std::ios::binary);
  if (!in.is_open()) {
    print_to(stderr, "tessarin-3di: cannot open %s\n", set_path.c_str());
    return 1;
  }
  Diagnostics diagnostics;
  diagnostics.file_name = set_path;
  const SourceSet set = parse_clip_set_text(in, diagnostics);
  if (in.bad()) {
    // A read that failed part way must not pass for a shorter file.
    print_to(stderr, "tessarin-3di: cannot read %s\n", set_path.c_str());
    return 1;
  }
  // The whole-set checks run only after a parse without messages, so they never see a half-read
  // set and pile follow-on messages onto the real one.
  if (diagnostics.messages.empty()) check_clip_set(set, diagnostics);
  if (!diagnostics.messages.empty()) {
    print_messages(diagnostics);
    return 1;
  }

  BuiltClipSet built;
  if (!build_clip_set(set, set_path, out_path, built)) return 1;
  // All outputs go to the writer in one call, after every clip and the table have been encoded, so
  // a clip that fails to encode leaves the disk untouched.
  std::vector<PendingFile> outputs;
  for (const OutputFile& file : built.files) outputs.push_back({file.path, file.bytes});
  if (!write_files_safely(outputs)) return 1;

  if (built.clip_mode)
    print_to(stdout, "wrote %s (%zu bytes)\n", out_path.c_str(), built.clip_bytes);
  else
    print_to(stdout, "wrote %s (%zu rows) and %zu clips (%zu bytes)\n", out_path.c_str(), set.rows.size(),
             set.clips.size(), built.clip_bytes);
  return 0;
}

}  // namespace t3di
