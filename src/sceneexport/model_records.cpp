// The top of a scene: header, model-level records and matrices, and the
// order in which the whole file is written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "sceneexport/scene_writer.h"
#include "text/name_field.h"

namespace t3di {
namespace {

// A rough size of the text, so that the buffer grows once for most models:
// a vertex line is under 160 bytes, a triangle line under 24.
size_t estimated_text_size(const Model& model) {
  size_t size = 4096;
  for (const ModelLod& lod : model.lods) size += lod.vertices.size() * 160 + lod.indices.size() * 8;
  return size;
}

bool has_full_tangent_layout(const Model& model) {
  for (const ModelLod& lod : model.lods) {
    if ((lod.vertex_flags & kVertexTangentFrame) == kVertexTangentFrame) return true;
  }
  return false;
}

bool is_identity(const std::array<float, 16>& m) {
  for (size_t i = 0; i < 16; ++i) {
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  }
  return true;
}

bool is_finite_matrix(const std::array<float, 16>& m) {
  for (float value : m) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Mission axis k is model axis kModelAxis[k] times kModelSign[k]: mission
// (x, y, z) is model (z, -x, y). So the rotation block back in mission axes,
// A^T M A with A the rows (0, -1, 0), (0, 0, 1), (1, 0, 0), only picks and
// negates entries; no rounding happens.
constexpr size_t kModelAxis[3] = {2, 0, 1};
constexpr double kModelSign[3] = {1, -1, 1};

double mission_matrix_entry(const std::array<float, 16>& m, size_t row, size_t column) {
  return kModelSign[row] * kModelSign[column] *
         static_cast<double>(m[kModelAxis[row] * 4 + kModelAxis[column]]);
}

// The file version written by build.
constexpr uint32_t kBuiltVersion = 0x103;

// Header values build sets itself: the version word, the mesh type (rigid
// or skinned), the level count and the INFO payload.
void drop_header_values(const Model& model, SceneOutput& out) {
  if (model.version != 0 && model.version != kBuiltVersion) {
    char versions[64];
    std::snprintf(versions, sizeof versions, "0x%x (build writes 0x%x)", model.version, kBuiltVersion);
    drop(out, std::string("the file version ") + versions);
  }
  if (model.mesh_type != 1 && model.mesh_type != 2) {
    drop(out, "mesh_type " + std::to_string(model.mesh_type) + " (written as rigid)");
  }
  const size_t levels = std::max<size_t>(model.lods.size(), 1);
  if (model.declared_lod_count != levels) {
    drop(out, "declared_lod_count " + std::to_string(model.declared_lod_count) + " (build declares the " +
                  std::to_string(levels) + " levels written)");
  }
  if (!model.info_bytes.empty()) drop(out, "the INFO chunk of " + std::to_string(model.info_bytes.size()) + " bytes");
}

}  // namespace

void write_scene(const Model& model, const std::string& model_path, const TextureFileIndex& textures,
                 SceneOutput& out) {
  out.text.reserve(estimated_text_size(model));
  append_text(out, "t3d 1\n# scene of ");
  append_text(out, model_path);
  append_text(out, " (tessarin-3di scene)\n");
  write_model_records(model, out);
  write_matrices(model, out);
  write_materials(model, textures, out);
  const bool second_uv = model_has_second_uv(model);
  std::vector<LodLayout> layouts;
  layouts.reserve(model.lods.size());
  for (size_t lod = 0; lod < model.lods.size(); ++lod) layouts.push_back(write_lod(model, lod, second_uv, out));
  if (model.lods.empty()) write_empty_lod(out);
  drop_model_panm(model, out);
  write_user_points(model, out);
  write_lights(model, out);
  write_occluders(model, out);
  write_collision_sections(model, layouts, out);
  write_translations(model, out);
}

bool model_has_second_uv(const Model& model) {
  for (const ModelLod& lod : model.lods) {
    for (const RenderVertex& v : lod.vertices) {
      if (!(v.uv1[0] == v.uv0[0]) || !(v.uv1[1] == v.uv0[1])) return true;
    }
  }
  return false;
}

void write_model_records(const Model& model, SceneOutput& out) {
  append_text(out, "model ");
  if (model.name.empty()) {
    append_text(out, "MODEL");
    end_line(out);
    drop(out, "the model has no name (written as MODEL)");
  } else if (name_field(model.name).cleaned.empty()) {
    // Nothing but quotes and line feeds: the field would read back empty.
    append_text(out, "MODEL");
    end_line(out);
    drop(out, "the model name holds only '\"' and line breaks (written as MODEL)");
  } else {
    append_name(out, model.name);
    end_line(out);
  }
  drop_header_values(model, out);
  if (model.mesh_type == 2) append_text(out, "skinned 1\n");
  if (has_full_tangent_layout(model)) {
    append_text(out, "tangents 1\n");
    drop(out, "tangent and bitangent values (the scene keeps only the vertex layout)");
  }
  if (model_has_second_uv(model)) append_text(out, "uv1 1\n");
  for (const std::string& name : model.registers) {
    append_text(out, "register ");
    append_name(out, name);
    end_line(out);
  }
}

void write_matrices(const Model& model, SceneOutput& out) {
  // Matrix 0 is the identity that build puts first itself.
  for (size_t i = 1; i < model.matrices.size(); ++i) {
    const std::array<float, 16>& m = model.matrices[i];
    const std::string frame = std::to_string(i);
    if (!is_finite_matrix(m)) {
      append_text(out, "mtrx 1 0 0 0 1 0 0 0 1  # frame " + frame + "\n");
      drop(out, "mtrx " + frame + " is not finite (written as the identity)");
      continue;
    }
    append_text(out, "mtrx");
    for (size_t row = 0; row < 3; ++row) {
      for (size_t column = 0; column < 3; ++column) {
        append_text(out, " ");
        append_float(out, static_cast<float>(mission_matrix_entry(m, row, column)));
      }
    }
    append_text(out, "  # frame " + frame + "\n");
    if (m[12] != 0 || m[13] != 0 || m[14] != 0) drop(out, "mtrx " + frame + " translation");
  }
  if (!model.matrices.empty() && !is_identity(model.matrices[0])) drop(out, "mtrx 0 is not the identity");
}

}  // namespace t3di
