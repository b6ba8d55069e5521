// Writing a glTF document. A path ending in .glb (ASCII case ignored) gets
// one binary file with the buffer and images inside; any other path gets
// JSON text, with the buffer in "<stem>.bin" and each image in
// "<stem>_<image file name>" beside it. Every file goes through the safe
// write; the JSON is written last, once its companions are in place.
#pragma once

#include <string>

#include "gltf/gltf_document.h"

namespace t3di {

// True when the path names a binary glTF file.
bool is_glb_path(const std::string& path);

// The document as the bytes of a .glb file, images embedded; false when the
// glTF library refuses it.
bool glb_bytes(GltfDocument& doc, std::string& out);

// Writes the document; false (reported) when a file cannot be written.
bool write_gltf_document(GltfDocument& doc, const std::string& path);

}  // namespace t3di
