// tessarin-gltf import: a glTF file as t3d scene text (.t3d) or as a t3a
// clip set (.t3a), written by the same writers as `scene` and `anim scene`
// so that the text reads back exactly.
#include <cstring>
#include <filesystem>

#include "anim/anim_scene.h"
#include "cli/console.h"
#include "gltf/clip_import.h"
#include "gltf/gltf_command.h"
#include "gltf/geometry_import.h"
#include "gltf/gltf_input.h"
#include "gltf/model_import.h"
#include "sceneexport/scene_writer.h"
#include "text/safe_write.h"

namespace t3di {
namespace {

// Reports a failure itself, so the caller only has to return its exit code. The switch has no
// default, which lets a compiler warn when a status is added.
bool read_input(const std::string& in_path, GltfInput& input) {
  switch (read_gltf_input(in_path, input)) {
    case GltfReadStatus::kOk:
      return true;
    case GltfReadStatus::kCompressed:
      print_to(stderr, "tessarin-gltf: %s uses %s (compressed meshes are not read)\n", in_path.c_str(),
               input.extension.c_str());
      return false;
    case GltfReadStatus::kUnreadable:
      break;
  }
  print_to(stderr, "tessarin-gltf: cannot read %s\n", in_path.c_str());
  return false;
}

std::string beside(const std::string& path, const std::string& name) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? name : (parent / name).string();
}

// Returns the process exit code. A model whose records match is taken from them directly; in the
// other cases the result comes from import_geometry.
int import_model(const std::string& in_path, const GltfInput& input, const std::string& out_path) {
  Model model;
  std::string message;
  std::vector<std::string> notes;
  const ModelImportKind kind = import_exported_model(input, model, message);
  if (kind != ModelImportKind::kOurs) {
    // Any other glTF, or one of ours whose geometry another tool rewrote:
    // built from the geometry.
    if (kind == ModelImportKind::kMismatch) {
      // Saved before the second import call, which is given the same message string.
      notes.push_back(message + " (built from the geometry)");
      release_model(&model);
      // Read again with the last argument false, this time to be handed to import_geometry instead
      // of being written as it is.
      import_exported_model(input, model, message, false);
    }
    GeometryImport geometry;
    // The model goes along only after a mismatch; for any other glTF there is nothing to pass, so
    // the pointer is null.
    if (!import_geometry(input, geometry, message, kind == ModelImportKind::kMismatch ? &model : nullptr)) {
      print_to(stderr, "tessarin-gltf: %s: %s\n", in_path.c_str(), message.c_str());
      return 1;
    }
    // Tested before the images are written, so a file without triangles in its first level leaves
    // nothing on disk.
    if (geometry.model.lods.empty() || geometry.model.lods[0].strips.empty()) {
      print_to(stderr, "tessarin-gltf: %s holds no triangle mesh\n", in_path.c_str());
      return 1;
    }
    for (const auto& image : geometry.images) {
      const std::string path = beside(out_path, image.file_name);
      if (!write_file_safely(path, std::string_view(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size())))
        return 1;
    }
    notes.insert(notes.end(), geometry.notes.begin(), geometry.notes.end());
    // Whatever the record import left in the model is released before the move assigns over it.
    release_model(&model);
    model = std::move(geometry.model);
  }
  // The folder is indexed after the images were written into it, so that write_scene can find
  // them; indexed earlier, the new textures would be absent.
  const TextureFileIndex textures = index_model_folder(out_path);
  SceneOutput out;
  write_scene(model, in_path, textures, out);
  release_model(&model);
  if (!write_file_safely(out_path, out.text)) return 1;
  // Notes come after a successful write, so they describe a file that exists.
  for (const std::string& m : notes) print_to(stderr, "tessarin-gltf: note: %s\n", m.c_str());
  for (const std::string& m : out.dropped) print_to(stderr, "tessarin-gltf: note: scene drops %s\n", m.c_str());
  for (const std::string& m : out.notes) print_to(stderr, "tessarin-gltf: note: %s\n", m.c_str());
  return 0;
}

// Tries the clips of our own exports first, then those of any other glTF. Returns the exit code.
int import_clips(const std::string& in_path, const GltfInput& input, const std::string& out_path) {
  ClipSet set;
  std::vector<std::string> notes;
  if (!import_exported_clips(input, set)) {
    // A failed attempt may have filled part of the set, so it is emptied before the second reader
    // starts.
    clear_clip_set(set);
    // For in/walk.glb the name passed is "walk.adm": the folder and the old extension are dropped.
    const std::string table = std::filesystem::path(in_path).stem().string() + ".adm";
    if (!import_foreign_clips(input, table, set, notes)) {
      clear_clip_set(set);
      // Printed before the error, as the notes gathered by the reader may tell why nothing was
      // found.
      for (const std::string& note : notes) print_to(stderr, "tessarin-gltf: note: %s\n", note.c_str());
      print_to(stderr, "tessarin-gltf: %s holds no animation this importer reads\n", in_path.c_str());
      return 1;
    }
  }
  ClipText out;
  write_clip_set_text(out, set, in_path);
  // The text now holds all that is written, so the set can go before the file is attempted.
  clear_clip_set(set);
  if (!write_file_safely(out_path, out.text)) return 1;
  for (const std::string& note : notes) print_to(stderr, "tessarin-gltf: note: %s\n", note.c_str());
  for (const std::string& note : out.notes) print_to(stderr, "tessarin-gltf: note: %s\n", note.c_str());
  return 0;
}

}  // namespace

int run_gltf_import(const std::string& in_path, const std::string& out_path) {
  GltfInput input;
  if (!read_input(in_path, input)) return 1;
  // The output's extension picks the kind of import: .t3a in any ASCII case gives clips, anything
  // else a model. A path of just ".t3a" is too short and goes to the model side.
  const bool clips = out_path.size() > 4 && ascii_lower(out_path.substr(out_path.size() - 4)) == ".t3a";
  return clips ? import_clips(in_path, input, out_path) : import_model(in_path, input, out_path);
}

}  // namespace t3di
