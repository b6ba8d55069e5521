// The texture file index: which image file in the model's folder a texture
// name most likely means. `texfile` lines carry the answer as information
// for the user; the scene parser ignores them.
//
// The index keys every regular file of the folder by its name lower-cased
// with ASCII rules; of two names equal once lower-cased, the first listed
// keeps the key. A texture name is looked up through a list of candidate
// file names (texture_file_candidates); the first candidate whose
// lower-cased form is a key gives the file.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace t3di {

struct TextureFileIndex {
  std::unordered_map<std::string, std::string> files;  // lower-cased name -> name as listed
};

// The image extensions, in the order candidates try them.
inline constexpr const char* kImageExtensions[] = {"tga", "dds", "dds.tga", "mdt", "pcx",
                                                   "png", "jpg", "jpeg",    "bmp"};

// The index of the folder that holds model_path (made absolute first). A
// folder that cannot be listed gives an empty index.
TextureFileIndex index_model_folder(const std::string& model_path);

// The candidate file names of a texture name, in order, without repeats:
//   1. the base name (the part after the last '/' or '\');
//   2. when the base name has an image extension: its stem while the stem
//      itself ends in an image extension (hull.dds.tga gives hull.dds);
//   3. when the base name's stem is not empty: stem.<ext> for every image
//      extension, then, unless the stem ends in _o (any case), stem_O.<ext>.
// The extension is the part after the last '.', the stem the part before it
// (the whole name when there is no '.').
std::vector<std::string> texture_file_candidates(std::string_view texture_name);

// The file the texture name matches, or "" when none does.
std::string find_texture_file(const TextureFileIndex& index, std::string_view texture_name);

// `text` with the ASCII letters A-Z lower-cased.
std::string ascii_lower(std::string_view text);

}  // namespace t3di
