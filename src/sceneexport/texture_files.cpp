/*
 * Matches texture names to the image files beside a model. The folder is listed once into a map,
 * and lookups then try a list of likely file names against that map without touching the disk.
 * Keys and candidates both go through ascii_lower, so ASCII case does not matter, while the value
 * found keeps the file's own spelling.
 */
#include "sceneexport/texture_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace t3di {
namespace {

// Only the last dot counts, so hull.dds.tga gives tga; the two-part entry dds.tga in
// kImageExtensions comes into play when candidates are built, not here.
std::string_view extension_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool is_image_extension(std::string_view extension) {
  const std::string lower = ascii_lower(extension);
  for (const char* known : kImageExtensions) {
    if (lower == known) return true;
  }
  return false;
}

// The check is case-sensitive: HULL.TGA and HULL.tga both stay, which costs a second lookup of the
// same key.
void add_candidate(std::vector<std::string>& candidates, std::string name) {
  if (std::find(candidates.begin(), candidates.end(), name) == candidates.end()) {
    candidates.push_back(std::move(name));
  }
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Bytes outside A-Z pass unchanged, so multi-byte UTF-8 characters stay whole.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

TextureFileIndex index_model_folder(const std::string& model_path) {
  namespace fs = std::filesystem;
  TextureFileIndex index;
  std::error_code error;
  // A bare file name has an empty parent path, so the path is made absolute before its folder is
  // taken.
  const fs::path absolute = fs::absolute(fs::path(model_path), error);
  if (error) return index;
  fs::directory_iterator entries(absolute.parent_path(), error);
  if (error) return index;
  // Stepping with an error code: a folder that fails half-way keeps the
  // names listed so far instead of throwing.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code type_error;
    // With its own error code, an entry whose type cannot be read is skipped without ending the
    // loop, which watches error.
    if (!entries->is_regular_file(type_error)) continue;
    // On this platform a path's native form is its bytes, UTF-8 in practice.
    std::string name = entries->path().filename().string();
    index.files.try_emplace(ascii_lower(name), std::move(name));
  }
  return index;
}

std::vector<std::string> texture_file_candidates(std::string_view texture_name) {
  std::vector<std::string> candidates;
  const size_t slash = texture_name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? texture_name : texture_name.substr(slash + 1);
  add_candidate(candidates, std::string(base));

  if (is_image_extension(extension_of(base))) {
    std::string_view current = base;
    // Each pass strips one extension: a.png.dds.tga adds a.png.dds, then a.png, and stops because
    // a has no extension.
    for (;;) {
      const std::string_view stem = stem_of(current);
      if (!is_image_extension(extension_of(stem))) break;
      add_candidate(candidates, std::string(stem));
      current = stem;
    }
  }

  const std::string_view stem = stem_of(base);
  // A name such as .tga has an empty stem and stays its own sole candidate.
  if (!stem.empty()) {
    for (const char* extension : kImageExtensions) {
      add_candidate(candidates, std::string(stem) + "." + extension);
    }
    const std::string lower_stem = ascii_lower(stem);
    // The size test comes first because size() - 2 would wrap around for a shorter stem.
    const bool ends_in_o = lower_stem.size() >= 2 && lower_stem.compare(lower_stem.size() - 2, 2, "_o") == 0;
    if (!ends_in_o) {
      for (const char* extension : kImageExtensions) {
        add_candidate(candidates, std::string(stem) + "_O." + extension);
      }
    }
  }
  return candidates;
}

std::string find_texture_file(const TextureFileIndex& index, std::string_view texture_name) {
  if (index.files.empty()) return std::string();
  for (const std::string& candidate : texture_file_candidates(texture_name)) {
    auto found = index.files.find(ascii_lower(candidate));
    if (found != index.files.end()) return found->second;
  }
  return std::string();
}

}  // namespace t3di
