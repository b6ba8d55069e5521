// Reading a chunk tree into a Model. Every chunk but the levels' children is
// found with the pre-order search over the whole tree, so it may sit at any
// depth; later chunks with the same tag are ignored.
#include <new>
#include <utility>

#include "model3di/chunk_readers.h"
#include "model3di/container.h"
#include "model3di/model.h"

namespace t3di {

namespace {

using ModelChunkReader = bool (*)(const ChunkNode&, Model*);
using CollisionChunkReader = bool (*)(const ChunkNode&, CollisionBlock*);

// Reads the chunk tagged `tag` with `read` when the tree has one.
bool read_if_found(const ChunkNode& root, uint32_t tag, ModelChunkReader read, Model* model) {
  const ChunkNode* chunk = find_chunk(&root, tag);
  return chunk == nullptr || read(*chunk, model);
}

bool read_levels(const ChunkNode& root, Model* model) {
  std::vector<const ChunkNode*> levels;
  if (collect_chunks(&root, chunk_tag("RLOD"), &levels) != 0 || levels.empty()) return false;
  model->lods.resize(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    if (!read_lod_chunk(*levels[i], &model->lods[i])) return false;
  }
  return true;
}

// The block exists when any of the eight chunks does; each found chunk is
// then read in this order.
bool read_collision(const ChunkNode& root, Model* model) {
  struct Entry {
    uint32_t tag;
    CollisionChunkReader read;
  };
  static const Entry kEntries[] = {
      {chunk_tag("CMDL"), read_collision_bounds_chunk}, {chunk_tag("BPLN"), read_volume_plane_chunk},
      {chunk_tag("BVOL"), read_volume_chunk},           {chunk_tag("CVRT"), read_collision_vertex_chunk},
      {chunk_tag("CNRM"), read_collision_normal_chunk}, {chunk_tag("CFAC"), read_bullet_face_chunk},
      {chunk_tag("COBJ"), read_section_chunk},          {chunk_tag("CXLT"), read_translation_chunk},
  };
  const ChunkNode* found[std::size(kEntries)];
  bool any = false;
  for (size_t i = 0; i < std::size(kEntries); ++i) {
    found[i] = find_chunk(&root, kEntries[i].tag);
    any = any || found[i] != nullptr;
  }
  if (!any) return true;
  CollisionBlock& block = model->collision.emplace();
  for (size_t i = 0; i < std::size(kEntries); ++i) {
    if (found[i] != nullptr && !kEntries[i].read(*found[i], &block)) return false;
  }
  return true;
}

bool read_model_panm(const ChunkNode& chunk, Model* model) {
  return read_panm_chunk(chunk, &model->model_panm, &model->model_panm_stride);
}

bool read_info(const ChunkNode& chunk, Model* model) {
  if (chunk.payload_size > 0) model->info_bytes.assign(chunk.payload, chunk.payload + chunk.payload_size);
  return true;
}

bool fill_model(const ChunkFile& file, Model* model) {
  const ChunkNode& root = file.root;
  model->version = file.version;
  return read_if_found(root, chunk_tag("GHDR"), read_header_chunk, model) &&
         read_levels(root, model) &&
         read_if_found(root, chunk_tag("INFO"), read_info, model) &&
         read_if_found(root, chunk_tag("CTRL"), read_register_chunk, model) &&
         read_if_found(root, chunk_tag("MTRL"), read_material_chunk, model) &&
         read_if_found(root, chunk_tag("LGHT"), read_light_chunk, model) &&
         read_if_found(root, chunk_tag("USRP"), read_user_point_chunk, model) &&
         read_collision(root, model) &&
         read_if_found(root, chunk_tag("OPLN"), read_occ_plane_chunk, model) &&
         read_if_found(root, chunk_tag("OFAC"), read_occ_face_chunk, model) &&
         read_if_found(root, chunk_tag("OOBJ"), read_occ_record_chunk, model) &&
         read_if_found(root, chunk_tag("MTRX"), read_matrix_chunk, model) &&
         read_if_found(root, chunk_tag("OVRT"), read_occ_vertex_chunk, model) &&
         read_if_found(root, chunk_tag("PANM"), read_model_panm, model);
}

// Fills *model from a parsed file; on any failure *model stays empty.
int read_model_from(ChunkFile* file, Model* model) {
  int result = -1;
  try {
    Model read;
    if (fill_model(*file, &read)) {
      *model = std::move(read);
      result = 0;
    }
  } catch (const std::bad_alloc&) {
    result = -1;
  }
  release_chunk_file(file);
  return result;
}

}  // namespace

int read_model_file(const char* path, Model* model) {
  if (path == nullptr || model == nullptr) return 22;
  release_model(model);
  ChunkFile file;
  const int loaded = load_chunk_file(path, &file);
  if (loaded != 0) return loaded;
  return read_model_from(&file, model);
}

int read_model_bytes(const uint8_t* bytes, size_t length, Model* model) {
  if (bytes == nullptr || length == 0 || model == nullptr) return 22;
  release_model(model);
  ChunkFile file;
  const int loaded = load_chunk_bytes(bytes, length, &file);
  if (loaded != 0) return loaded;
  return read_model_from(&file, model);
}

}  // namespace t3di
