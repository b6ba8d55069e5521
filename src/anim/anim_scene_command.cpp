// `anim scene`.

#include <string_view>
#include <unordered_map>

#include "anim/anim_scene.h"
#include "cli/console.h"
#include "text/name_field.h"
#include "text/safe_write.h"

namespace t3di {

namespace {

std::string folded(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A comment line; a line feed in it would start a record, so it becomes a
// space.
void append_comment(std::string& text, const std::string& comment) {
  text += "# ";
  for (char c : comment) text += c == '\n' ? ' ' : c;
  text += '\n';
}

// True when the table writer takes a row of this key and these variants.
bool table_writer_takes(const std::string& key, const std::vector<std::string>& variants) {
  if (key.size() >= kTableNameField || variants.empty() || variants.size() > kTableMaxVariants) return false;
  std::vector<TableRecord> records(1);
  TableRecord& record = records[0];
  key.copy(record.key, kTableNameField - 1);
  for (const std::string& variant : variants) {
    if (variant.size() >= kTableNameField) return false;
    variant.copy(record.variants[record.variant_count++], kTableNameField - 1);
  }
  std::string text;
  return format_table_text(records, text) == 0;
}

// A key the table writer takes for certain, to try variants on their own.
constexpr const char* kPlainKey = "anim_reset";

// The name a clip is written under: `anim build` names its file after it,
// so a name that is not a bare file name has every byte a file name cannot
// hold replaced by '_'.
std::string bare_clip_name(const std::string& name) {
  if (name.empty()) return "clip";
  std::string bare = name;
  for (char& c : bare) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:|*?<>\"").find(c) != std::string_view::npos)
      c = '_';
  }
  if (bare == "." || bare == "..") bare.assign(bare.size(), '_');
  return bare;
}

// Writes the rows, each keeping the variants whose clip is written and the
// table writer can write; returns the rows as written.
std::vector<TableRow> write_rows(ClipText& out, const ClipSet& set,
                                 const std::unordered_map<std::string, bool>& written_by_name) {
  std::vector<TableRow> written;
  for (const TableRow& row : set.rows) {
    TableRow kept;
    for (const std::string& variant : row.variants) {
      const auto found = written_by_name.find(folded(strip_bad_suffix(variant)));
      if (found == written_by_name.end() || !found->second) continue;
      if (!table_writer_takes(kPlainKey, {variant})) {
        add_note(out, "dropped '" + variant + "' from row '" + row.key + "': the table writer cannot write it");
        continue;
      }
      kept.variants.push_back(variant);
    }
    if (kept.variants.empty()) {
      add_note(out, "dropped row '" + row.key + "': it names no clip the scene holds");
      continue;
    }
    if (!table_writer_takes(row.key, kept.variants)) {
      add_note(out, "dropped row '" + row.key +
                        "': the table writer cannot write its key (a space, tab, comma, quote, semicolon, two "
                        "slashes or control byte)");
      continue;
    }
    const std::string key = name_text(out, row.key);
    out.text += "row ";
    out.text += key;
    for (const std::string& variant : kept.variants) {
      out.text += " \"";
      out.text += variant;
      out.text += '"';
    }
    out.text += '\n';
    ++out.row_lines;
    // The key as `anim build` will read it back.
    kept.key = name_field(row.key).cleaned;
    written.push_back(std::move(kept));
  }
  return written;
}

// A bound on the text's size, so that the text is built in one allocation:
// a clip set's text runs to hundreds of megabytes, and growing it step by
// step would copy it again and again. The bound is generous per line (a
// float takes at most 15 characters); pages reserved and never written cost
// no memory.
size_t text_size_bound(const ClipSet& set) {
  size_t bound = 4096;
  for (const TableRow& row : set.rows) {
    bound += 16 + row.key.size() * 2;
    for (const std::string& variant : row.variants) bound += 8 + variant.size() * 2;
  }
  for (const MissingClip& missing : set.missing) bound += 64 + missing.name.size() + missing.reason.size();
  for (const LoadedClip& loaded : set.clips) {
    const Clip& clip = loaded.clip;
    bound += 256 + loaded.name.size() * 2;
    for (const KeyChannel& channel : clip.channels) bound += 80 * channel.keys.size() + 64;
    bound += 256 * clip.bones.size() + 112 * clip.events.size() + 56 * clip.translations.size();
  }
  return bound;
}

// The text held before it goes to the sink.
constexpr size_t kSinkPieceBytes = size_t{4} << 20;

}  // namespace

void write_clip_set_text(ClipText& out, const ClipSet& set, const std::string& input_path) {
  if (out.sink == nullptr) out.text.reserve(out.text.size() + text_size_bound(set));
  out.text += "t3a 1\n";
  append_comment(out.text, "clip set of " + input_path + " (tessarin-3di anim scene)");
  const bool table = !set.table_name.empty();
  if (table) {
    const std::string name = name_text(out, set.table_name);
    out.text += "adm " + name + "\n";
  }

  // Whether each loaded clip is written, by folded name.
  std::unordered_map<std::string, bool> written_by_name;
  std::vector<bool> written(set.clips.size());
  for (size_t i = 0; i < set.clips.size(); ++i) {
    const std::string reason = lint_clip(set.clips[i]);
    written[i] = reason.empty();
    if (!written[i]) add_note(out, "left out clip '" + set.clips[i].name + "': " + reason);
    written_by_name.emplace(folded(set.clips[i].name), written[i]);
  }

  const std::vector<TableRow> rows = write_rows(out, set, written_by_name);
  for (const MissingClip& missing : set.missing)
    add_note(out, "dropped '" + missing.name + "' from its rows: " + missing.reason);
  const std::string reset_name = find_reset_clip_name(rows);
  if (table && reset_name.empty())
    add_note(out, "the table has no reset row naming a clip the scene holds: `anim build` refuses it, as the game "
                  "cannot load it");

  SourceClip rig;
  bool have_rig = false;
  for (size_t i = 0; i < set.clips.size() && !reset_name.empty() && !have_rig; ++i) {
    if (written[i] && equals_ignoring_case(set.clips[i].name, reset_name)) {
      rig = source_from_clip(set.clips[i].clip, set.clips[i].name);
      have_rig = true;
    }
  }
  for (size_t i = 0; i < set.clips.size(); ++i) {
    if (!written[i]) continue;
    // A table's clips are named by its rows, which hold bare file names; a
    // single clip is named by its file.
    const std::string& name = set.clips[i].name;
    const std::string bare = is_bare_file_name(name) ? name : bare_clip_name(name);
    if (bare != name) {
      add_note(out, "clip '" + name + "' is written as '" + bare + "': `anim build` takes only a bare file name");
    }
    write_clip_text(out, set.clips[i], have_rig ? &rig : nullptr, bare);
    if (out.sink != nullptr && out.text.size() >= kSinkPieceBytes) {
      append_safe_file(*out.sink, out.text);
      out.text.clear();
    }
  }
}

int anim_scene(const std::string& in_path, const std::string& out_path) {
  ClipSet set;
  std::string message;
  if (!load_clip_set(in_path, set, message)) {
    print_to(stderr, "tessarin-3di: %s\n", message.c_str());
    return 1;
  }
  // The text goes out clip by clip: a clip set's text runs to hundreds of
  // megabytes.
  SafeFile file;
  if (!open_safe_file(file, out_path)) return 1;
  ClipText out;
  out.sink = &file;
  write_clip_set_text(out, set, in_path);
  clear_clip_set(set);
  append_safe_file(file, out.text);
  if (!finish_safe_file(file)) return 1;
  for (const std::string& note : out.notes) print_to(stderr, "tessarin-3di: note: %s\n", note.c_str());
  print_to(stdout, "wrote %s (%zu rows, %zu clips)\n", out_path.c_str(), out.row_lines, out.clip_records);
  return 0;
}

}  // namespace t3di
