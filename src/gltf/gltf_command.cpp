/*
 * Checks the command line, then sends an export to the model or clip route by the input's
 * extension and an import to run_gltf_import. Both export routes load a source, fill a
 * GltfDocument from it, release the source and write the document, so the document must not refer
 * back to the source. Status is 2 for a malformed command line, 1 when an export cannot read or
 * write, and 0 when it succeeds.
 */
#include "gltf/gltf_command.h"

#include <cstring>

#include "anim/clip_set.h"
#include "cli/console.h"
#include "gltf/clip_export.h"
#include "gltf/gltf_output.h"
#include "gltf/model_export.h"
#include "model3di/model.h"
#include "sceneexport/texture_files.h"
#include "text/safe_write.h"

namespace t3di {
namespace {

void print_usage() {
  print_to(stderr,
           "usage: tessarin-gltf export <model.3di | table.adm | clip.bad> -o <out.glb | out.gltf>\n"
           "       tessarin-gltf import <in.glb | in.gltf> -o <scene.t3d | set.t3a>\n");
}

int usage_error(const char* message) {
  print_to(stderr, "tessarin-gltf: %s\n", message);
  print_usage();
  return 2;
}

// `extension` must be lower case with its dot, since only the path's tail is lowered: "A.GLB"
// gives ".glb" and matches. The strict > keeps the subtraction from wrapping and refuses a bare
// ".glb" (4 > 4 is false).
bool has_extension(const std::string& path, const char* extension) {
  const size_t n = std::strlen(extension);
  return path.size() > n && ascii_lower(path.substr(path.size() - n)) == extension;
}

void print_notes(const GltfDocument& doc) {
  for (const auto& note : doc.notes) print_to(stderr, "tessarin-gltf: note: %s\n", note.c_str());
}

int export_model_file(const std::string& in_path, const std::string& out_path) {
  Model model;
  // Zero means success here, unlike load_clip_set, which returns true.
  if (read_model_file(in_path.c_str(), &model) != 0) {
    print_to(stderr, "tessarin-gltf: cannot read %s\n", in_path.c_str());
    return 1;
  }
  GltfDocument doc;
  export_model(model, in_path, doc);
  // Released before the write so that both returns below leave nothing held.
  release_model(&model);
  if (!write_gltf_document(doc, out_path)) return 1;
  print_notes(doc);
  return 0;
}

int export_clip_file(const std::string& in_path, const std::string& out_path) {
  ClipSet set;
  std::string message;
  if (!load_clip_set(in_path, set, message)) {
    print_to(stderr, "tessarin-gltf: %s\n", message.c_str());
    return 1;
  }
  GltfDocument doc;
  export_clip_set(set, doc);
  clear_clip_set(set);
  if (!write_gltf_document(doc, out_path)) return 1;
  print_notes(doc);
  return 0;
}

}  // namespace

int run_gltf_export(const std::string& in_path, const std::string& out_path) {
  // Any other extension, or none, falls through to the model reader.
  if (has_extension(in_path, ".adm") || has_extension(in_path, ".bad")) return export_clip_file(in_path, out_path);
  return export_model_file(in_path, out_path);
}

int run_gltf_command_line(int argc, const char* const* argv) {
  set_safe_write_program("tessarin-gltf");
  if (argc < 3) {
    print_usage();
    return 2;
  }
  const std::string command = argv[1];
  if (command == "export") {
    // The count is tested first because argv[3] and argv[4] exist only when argc is 5: program,
    // command, input, -o, output.
    if (argc != 5 || std::strcmp(argv[3], "-o") != 0)
      return usage_error("export needs <model.3di | table.adm | clip.bad> -o <out.glb | out.gltf>");
    const std::string out = argv[4];
    if (!has_extension(out, ".glb") && !has_extension(out, ".gltf"))
      return usage_error("export writes <out.glb | out.gltf>");
    return run_gltf_export(argv[2], out);
  }
  if (command == "import") {
    if (argc != 5 || std::strcmp(argv[3], "-o") != 0)
      return usage_error("import needs <in.glb | in.gltf> -o <scene.t3d | set.t3a>");
    const std::string out = argv[4];
    if (!has_extension(out, ".t3d") && !has_extension(out, ".t3a"))
      return usage_error("import writes <scene.t3d | set.t3a>");
    return run_gltf_import(argv[2], out);
  }
  return usage_error("unknown command");
}

}  // namespace t3di
