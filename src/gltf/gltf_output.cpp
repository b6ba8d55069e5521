/*
 * Serializes a finished glTF document in memory and puts the result on disk. Both forms end in
 * serialize, the one place that runs the glTF library. For a .glb the pending images are first
 * moved into buffer 0. For JSON, buffer 0 is lifted out instead, it and the images get file names
 * beside the output, and the text is patched to point at them. Both routes change the document
 * they are given (bytes moved, images cleared, uris set), so a document is meant to be written
 * once.
 */
#include "gltf/gltf_output.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>

#include "cli/console.h"
#include "sceneexport/texture_files.h"
#include "text/safe_write.h"

namespace t3di {
namespace {

std::string stem_of(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// A file name that glTF JSON can hold: bytes of invalid UTF-8 become '_'.
std::string uri_name(const std::string& name) {
  // A '?' that was in the name from the start is replaced too; in a URI it would begin the query
  // part.
  std::string out = clean_name(name);
  for (char& c : out)
    if (c == '?') c = '_';
  return out;
}

// "out/a.gltf" with "a.bin" gives "out/a.bin"; a path without a folder gives the bare name,
// relative to the current folder.
std::string beside(const std::string& path, const std::string& name) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? name : (parent / name).string();
}

// Appends an image's bytes to the buffer as its own view.
void embed_image(GltfDocument& doc, GltfImageFile& image) {
  // Buffer 0 must exist here. The view starts on a multiple of four: 10 bytes of data get two zero
  // bytes and the view starts at 12.
  auto& data = doc.gltf.buffers[0].data;
  while (data.size() % 4 != 0) data.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  // Taken after the padding and before the insert, so the padding belongs to no view.
  view.byteOffset = data.size();
  view.byteLength = image.bytes.size();
  data.insert(data.end(), image.bytes.begin(), image.bytes.end());
  doc.gltf.bufferViews.push_back(view);
  auto& target = doc.gltf.images[static_cast<size_t>(image.image)];
  target.bufferView = static_cast<int>(doc.gltf.bufferViews.size() - 1);
  // glTF demands a MIME type for an image held in a buffer view, as there is no file name to tell
  // its format.
  target.mimeType = image.mime_type;
}

bool serialize(GltfDocument& doc, bool binary, std::string& out) {
  tinygltf::TinyGLTF writer;
  // The callers have already placed the images as views or uris, so the library's own image
  // writing is switched off.
  writer.SetImageWriter(nullptr, nullptr);
  std::ostringstream stream;
  try {
    if (!writer.WriteGltfSceneToStream(&doc.gltf, stream, !binary, binary)) return false;
  } catch (const std::exception&) {
    return false;
  }
  out = stream.str();
  return true;
}

}  // namespace

bool is_glb_path(const std::string& path) {
  // The size test keeps the substr start from wrapping below zero; a path of just ".glb" counts as
  // binary.
  return path.size() >= 4 && ascii_lower(path.substr(path.size() - 4)) == ".glb";
}

bool glb_bytes(GltfDocument& doc, std::string& out) {
  for (auto& image : doc.images) embed_image(doc, image);
  // Cleared so that another call cannot append the same images again.
  doc.images.clear();
  // glTF allows no buffer of zero bytes, so an empty one is dropped.
  if (!doc.gltf.buffers.empty() && doc.gltf.buffers[0].data.empty()) doc.gltf.buffers.clear();
  return serialize(doc, true, out);
}

bool write_gltf_document(GltfDocument& doc, const std::string& path) {
  // With images pending the buffer stays even when empty, because embed_image appends to it.
  if (doc.gltf.buffers[0].data.empty() && doc.images.empty()) doc.gltf.buffers.clear();
  if (is_glb_path(path)) {
    std::string bytes;
    if (!glb_bytes(doc, bytes)) {
      print_to(stderr, "tessarin-gltf: cannot write %s\n", path.c_str());
      return false;
    }
    return write_file_safely(path, bytes);
  }
  // Companions first: the buffer and the images beside the JSON.
  const std::string stem = uri_name(stem_of(path));
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  std::vector<unsigned char> buffer;
  if (!doc.gltf.buffers.empty()) {
    // The swap leaves the document's buffer empty, so the writer has no bytes to turn into base64;
    // the real size is read from the local copy below.
    buffer.swap(doc.gltf.buffers[0].data);
    const std::string bin_name = stem + ".bin";
    files.emplace_back(beside(path, bin_name), std::string(buffer.begin(), buffer.end()));
    doc.gltf.buffers[0].uri = bin_name;
  }
  std::vector<std::string> taken;
  for (auto& image : doc.images) {
    // With the stem "scene", a second crate.png becomes scene_2_crate.png, a third
    // scene_3_crate.png.
    std::string name = stem + "_" + uri_name(image.file_name);
    // Two textures of one stem (crate.tga, crate.bmp) both become PNG files.
    for (int k = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++k)
      name = stem + "_" + std::to_string(k) + "_" + uri_name(image.file_name);
    taken.push_back(name);
    files.emplace_back(beside(path, name), std::string(image.bytes.begin(), image.bytes.end()));
    doc.gltf.images[static_cast<size_t>(image.image)].uri = name;
  }
  std::string text;
  bool ok = serialize(doc, false, text);
  if (ok && !doc.gltf.buffers.empty()) {
    // The stream writer embeds buffers; point buffer 0 at the .bin instead.
    try {
      nlohmann::json json = nlohmann::json::parse(text);
      // The whole entry is replaced, since the writer saw an empty buffer and its length would be
      // wrong.
      json["buffers"][0] = {{"byteLength", buffer.size()}, {"uri", doc.gltf.buffers[0].uri}};
      text = json.dump(2);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // Up to here nothing has been opened on disk, so a failure leaves no files behind.
  if (!ok) {
    print_to(stderr, "tessarin-gltf: cannot write %s\n", path.c_str());
    return false;
  }
  files.emplace_back(path, text);
  // Every temporary is written before the first one is moved into place.
  std::vector<SafeFile> outs(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!open_safe_file(outs[i], files[i].first)) {
      // Already reported; the temporaries opened so far go quietly.
      for (size_t k = 0; k < i; ++k) {
        // Closed before removal, because Windows does not delete a file that is still open.
        std::fclose(outs[k].file);
        std::remove((outs[k].path + ".part").c_str());
      }
      return false;
    }
    append_safe_file(outs[i], files[i].second);
  }
  bool all = true;
  // The call stands left of the &&, so each file is finished even after an earlier one failed;
  // swapped, the first failure would skip the rest.
  for (auto& out : outs) all = finish_safe_file(out) && all;
  return all;
}

}  // namespace t3di
