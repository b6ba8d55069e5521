// Readers of the individual chunks of a 3DI file, used by the model reader.
// Each fills its target from one chunk and returns false when the chunk
// breaks its size or value rules; it never reads outside the payload and
// checks every record count against the payload before allocating.
#pragma once

#include "model3di/container.h"
#include "model3di/model.h"

namespace t3di {

// Model header and model-level geometry tables.
bool read_header_chunk(const ChunkNode& chunk, Model* model);      // GHDR
bool read_register_chunk(const ChunkNode& chunk, Model* model);    // CTRL
bool read_matrix_chunk(const ChunkNode& chunk, Model* model);      // MTRX
// PANM rows into *rows and their stride into *stride.
bool read_panm_chunk(const ChunkNode& chunk, std::vector<PanmRow>* rows, uint32_t* stride);
// One RLOD container and its direct children.
bool read_lod_chunk(const ChunkNode& chunk, ModelLod* lod);

// Materials, lights and user points.
bool read_material_chunk(const ChunkNode& chunk, Model* model);    // MTRL
bool read_light_chunk(const ChunkNode& chunk, Model* model);       // LGHT
bool read_user_point_chunk(const ChunkNode& chunk, Model* model);  // USRP

// Collision chunks, each into the block.
bool read_collision_bounds_chunk(const ChunkNode& chunk, CollisionBlock* block);   // CMDL
bool read_volume_plane_chunk(const ChunkNode& chunk, CollisionBlock* block);       // BPLN
bool read_volume_chunk(const ChunkNode& chunk, CollisionBlock* block);             // BVOL
bool read_collision_vertex_chunk(const ChunkNode& chunk, CollisionBlock* block);   // CVRT
bool read_collision_normal_chunk(const ChunkNode& chunk, CollisionBlock* block);   // CNRM
bool read_bullet_face_chunk(const ChunkNode& chunk, CollisionBlock* block);        // CFAC
bool read_section_chunk(const ChunkNode& chunk, CollisionBlock* block);            // COBJ
bool read_translation_chunk(const ChunkNode& chunk, CollisionBlock* block);        // CXLT

// Occlusion chunks.
bool read_occ_plane_chunk(const ChunkNode& chunk, Model* model);   // OPLN
bool read_occ_face_chunk(const ChunkNode& chunk, Model* model);    // OFAC
bool read_occ_record_chunk(const ChunkNode& chunk, Model* model);  // OOBJ
bool read_occ_vertex_chunk(const ChunkNode& chunk, Model* model);  // OVRT

}  // namespace t3di
