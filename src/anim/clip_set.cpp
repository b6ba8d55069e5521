// Loading a table with its clips, or one clip.

#include "anim/clip_set.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace t3di {

namespace fs = std::filesystem;

namespace {

bool load_single_clip(const std::string& path, const fs::path& absolute, ClipSet& set, std::string& message) {
  LoadedClip loaded;
  loaded.name = absolute.stem().string();
  loaded.path = path;
  if (!read_whole_file(path, loaded.bytes)) {
    message = "cannot read " + path;
    return false;
  }
  if (parse_clip(loaded.bytes.data(), loaded.bytes.size(), loaded.clip) != 0) {
    message = path + " does not parse as a .bad clip";
    return false;
  }
  set.clips.push_back(std::move(loaded));
  return true;
}

std::string folded(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The .bad files of the table's folder by ASCII-lowered name, each the first
// in listing order, read at most once: a table naming many absent clips
// costs one listing of the folder, not one a clip.
struct BadFileIndex {
  std::string directory;
  bool listed = false;
  std::unordered_map<std::string, std::string> path_by_name;
};

void list_bad_files(BadFileIndex& index) {
  index.listed = true;
  std::error_code error;
  fs::directory_iterator entry(index.directory, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() >= 4 && equals_ignoring_case(name.substr(name.size() - 4), ".bad"))
      index.path_by_name.emplace(folded(name), entry->path().string());
  }
}

// find_beside for a name ending in ".bad", through the index.
std::string find_bad_file(BadFileIndex& index, const std::string& name) {
  std::error_code error;
  const fs::path joined = fs::path(index.directory) / name;
  if (fs::exists(fs::symlink_status(joined, error))) return joined.string();
  if (!index.listed) list_bad_files(index);
  const auto found = index.path_by_name.find(folded(name));
  return found == index.path_by_name.end() ? std::string() : found->second;
}

// Loads the clip a variant names, or lists it as missing.
void load_variant(BadFileIndex& index, const std::string& variant, const std::string& name, ClipSet& set) {
  const std::string found = find_bad_file(index, name + ".bad");
  if (found.empty()) {
    set.missing.push_back({variant, "no " + name + ".bad beside the table"});
    return;
  }
  LoadedClip loaded;
  if (!read_whole_file(found, loaded.bytes)) {
    set.missing.push_back({variant, "cannot read " + found});
    return;
  }
  if (parse_clip(loaded.bytes.data(), loaded.bytes.size(), loaded.clip) != 0) {
    set.missing.push_back({variant, found + " does not parse as a .bad clip"});
    return;
  }
  loaded.name = name;
  loaded.path = found;
  set.clips.push_back(std::move(loaded));
}

bool load_table(const std::string& path, const fs::path& absolute, ClipSet& set, std::string& message) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes)) {
    message = "cannot read " + path;
    return false;
  }
  std::vector<TableRecord> records;
  if (parse_table_text(bytes.data(), bytes.size(), records) != 0) {
    message = path + " does not parse as a .adm table";
    return false;
  }
  set.table_name = absolute.filename().string();
  set.table_path = path;
  set.rows = rows_from_records(records);

  BadFileIndex index;
  index.directory = absolute.parent_path().string();
  // Names met so far, loaded or missing, ASCII-lowered.
  std::unordered_set<std::string> met;
  for (const TableRow& row : set.rows) {
    for (const std::string& variant : row.variants) {
      const std::string name = strip_bad_suffix(variant);
      // Only a bare name is looked up, so no row reaches outside the folder.
      if (!is_bare_file_name(name)) {
        clear_clip_set(set);
        message = path + " names '" + variant + "', which is not a bare file name";
        return false;
      }
      if (!met.insert(folded(name)).second) continue;
      load_variant(index, variant, name, set);
    }
  }
  return true;
}

}  // namespace

bool load_clip_set(const std::string& path, ClipSet& set, std::string& message) {
  set = ClipSet{};
  message.clear();
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error);
  if (error || absolute.empty()) {
    message = "cannot read " + path;
    return false;
  }
  bool ok = false;
  try {
    if (equals_ignoring_case(absolute.extension().string(), ".bad"))
      ok = load_single_clip(path, absolute, set, message);
    else
      ok = load_table(path, absolute, set, message);
  } catch (const std::bad_alloc&) {
    message = "cannot read " + path;
    ok = false;
  }
  if (!ok) clear_clip_set(set);
  return ok;
}

void clear_clip_set(ClipSet& set) {
  for (LoadedClip& loaded : set.clips) free_clip(loaded.clip);
  set.clips.clear();
}

std::string find_beside(const std::string& directory, const std::string& name) {
  std::error_code error;
  const fs::path joined = fs::path(directory) / name;
  if (fs::exists(fs::symlink_status(joined, error))) return joined.string();

  // The exact name is absent: scan the folder for a name differing only in
  // ASCII case. A folder that cannot be listed finds nothing.
  fs::directory_iterator entry(directory, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error))
    if (equals_ignoring_case(entry->path().filename().string(), name)) return entry->path().string();
  return {};
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::error_code error;
  if (fs::is_directory(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    bytes.clear();
    return false;
  }
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace t3di
