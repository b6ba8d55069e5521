// The in-memory form of one 3DI model file.
//
// Units and frames: lengths are metres. Render geometry (vertices, parts,
// lights, matrices, occlusion records) is in the model frame; collision data
// and user points are in the mission frame, whose axes are (model z,
// -model x, model y). Fixed-point values of the file are converted on
// reading where a field says so: 16.16 is a signed 32-bit integer / 65536,
// 8.8 a signed 16-bit integer / 256, 2.14 a signed 16-bit integer / 16384.
//
// A Model owns every array and text in it; nothing points into a file image.
// Text fields hold the stored bytes up to the first zero byte. Counts are the
// sizes of the arrays. A released Model is empty: every array empty,
// `collision` absent, every scalar 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace t3di {

// Vertex layout word bits.
inline constexpr uint32_t kVertexSkinned = 0x40;        // bone slots and weights
inline constexpr uint32_t kVertexTangentFrame = 0x14;   // either bit: tangent and bitangent

// The record size a vertex layout word implies: 40 bytes, 16 more for bone
// slots and weights, 24 more for a tangent frame.
inline constexpr uint32_t vertex_size_for_layout(uint32_t layout) {
  return 40 + ((layout & kVertexSkinned) ? 16 : 0) + ((layout & kVertexTangentFrame) ? 24 : 0);
}

// Styles above this code are register styles: a generator's or track's
// parameter byte names a control register instead of a phase.
inline constexpr uint32_t kLastPlainStyle = 112;

struct RenderVertex {
  std::array<float, 3> position{};   // model frame
  std::array<float, 3> weights{};    // zero in a rigid layout
  std::array<uint8_t, 4> bone_slots{};  // first three index the strip's bone table
  std::array<float, 3> normal{};
  std::array<float, 2> uv0{};
  std::array<float, 2> uv1{};        // equal to uv0 when a model has no second set
  std::array<float, 3> tangent{};    // zero without a tangent frame
  std::array<float, 3> bitangent{};
  uint32_t layout_flags = 0;         // copy of the level's vertex layout word
  uint32_t has_tangent_frame = 0;    // layout word & 0x14
  uint32_t is_skinned = 0;           // layout word & 0x40
};

// One draw batch of a level.
struct Strip {
  uint32_t material = 0;      // index into Model::materials
  uint32_t index_start = 0;   // first entry of the level's index list
  uint16_t index_count = 0;
  uint16_t triangle_count = 0;
  uint32_t primitive = 0;     // 0 triangle list, anything else triangle strip
  uint32_t vertex_start = 0;  // window in the level's vertex pool
  uint32_t vertex_count = 0;
  std::array<float, 6> bounds{};  // carried unchanged
  std::array<uint8_t, 16> bones{};  // part indices selected by the bone slots
  uint32_t bone_count = 0;    // used entries of `bones`; 0 in a 48-byte record
};

// One part (node) of a level. Parts take consecutive runs of the level's
// strips in part order, each run opaque_strip_count + alpha_strip_count
// long, opaque strips first.
struct MeshPart {
  uint32_t opaque_strip_count = 0;
  uint32_t alpha_strip_count = 0;
  int32_t parent = 0;                   // -1 for a root
  std::array<float, 3> rel_offset{};    // relative to the parent
  std::array<float, 3> abs_position{};  // pivot, model frame
  std::array<float, 3> sphere_center{};
  float sphere_radius = 0;
};

// One animation track. Rotation tracks count in 1/16384 of a turn, the others
// in 8.8. A track whose five fields are all zero is empty.
struct PanmTrack {
  uint8_t style = 0;  // a StyleTable code
  uint8_t param = 0;  // register index for a register style
  int16_t rate = 0;
  int16_t start = 0;
  int16_t end = 0;
};

enum PanmTrackSlot { kTrackRotX, kTrackRotY, kTrackRotZ, kTrackScaleX, kTrackScaleY, kTrackScaleZ,
                     kTrackTrans, kPanmTrackCount };

// The part animation of one part.
struct PanmRow {
  uint32_t flags = 0;
  uint8_t parent = 0;
  uint8_t part = 0;           // the part this row drives
  uint8_t matrix = 0;         // index into Model::matrices
  uint8_t matrix_offset = 0;  // carried unchanged
  int32_t bind_matrix_index = 0;  // carried unchanged
  std::array<PanmTrack, kPanmTrackCount> tracks{};  // rotx roty rotz scalex scaley scalez trans
};

// One level of detail.
struct ModelLod {
  std::string type;                 // RMDL type tag, up to 4 bytes; empty without RMDL
  int32_t threshold = 0;
  uint32_t declared_part_count = 0;
  uint32_t vertex_stride = 0;       // 40, 56, 64 or 80 as the layout word implies
  uint32_t vertex_flags = 0;        // the vertex layout word
  std::vector<RenderVertex> vertices;
  std::vector<uint16_t> indices;    // strips address it by range
  uint32_t strip_stride = 0;        // 48 (no bone tables) or 68
  std::vector<Strip> strips;
  std::vector<MeshPart> parts;
  uint32_t panm_stride = 0;         // 68
  std::vector<PanmRow> panm;
  // Set when the level has part animation rows of its own (a PANM chunk was
  // read, even one of no rows); a level without them is written with the
  // model's `model_panm` rows.
  uint32_t has_panm = 0;
};

struct TextureSlot {
  std::string name;  // up to 16 bytes
  uint8_t slot = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
  uint8_t frame = 0;
};

// A material generator. Every generator has style, phase, reg and rate; the
// alpha generator adds start and end as whole signed 16-bit values, the u and
// v generators add them as 8.8 values, the colour generators add two colours.
struct Generator {
  uint8_t style = 0;   // a StyleTable code
  float phase = 0;     // stored byte / 256 for a plain style, else 0
  int32_t reg = 0;     // stored byte for a register style (> 112), else -1
  float rate = 0;      // 8.8
  float start = 0;     // alpha: whole value; u, v: 8.8
  float end = 0;
  std::array<float, 4> colour_one{};  // colour generators: red, green, blue, alpha in 0..1
  std::array<float, 4> colour_two{};
};

inline constexpr size_t kMaxMaterialTextures = 24;

struct Material {
  int32_t index = 0;     // position in Model::materials
  std::string shader;    // shader tag, up to 32 bytes
  uint32_t texture_count = 0;  // as stored; at most 24 entries are meaningful
  std::array<TextureSlot, kMaxMaterialTextures> textures{};
  uint8_t matflags = 0;
  Generator alphagen;
  Generator rgbgen;
  Generator rgbgen2;
  Generator ugen;
  Generator vgen;
  std::array<float, 4> reflect{};   // red, green, blue, alpha in 0..1
  std::array<float, 4> reflect2{};
  uint8_t emissive = 0;
  uint8_t emissive2 = 0;
  uint8_t glass = 0;
  uint8_t glass2 = 0;
  uint8_t alphatest = 0;
  uint8_t extra_a = 0;   // carried unchanged
  uint8_t extra_b = 0;
  uint8_t texanim_frames = 0;
  uint8_t texanim_type = 0;   // 0 or 1
  int16_t texanim_time = 0;   // frame time, or a register index
};

// A light; the same fields in file and memory.
struct Light {
  std::array<float, 3> position{};  // model frame
  float atten_start = 0;
  float atten_end = 0;
  uint8_t style = 0;
  uint8_t phase = 0;    // or the register index of a register style
  uint16_t rate = 0;    // 1/256 steps
  std::array<uint8_t, 4> colour_a{};  // blue, green, red, fourth byte
  std::array<uint8_t, 4> colour_b{};
  uint8_t part = 0;
  uint8_t flags = 0;
  uint8_t unknown = 0;  // carried unchanged
  uint8_t falloff = 0;  // cone half-angle in degrees
  std::array<float, 3> direction{};  // model frame
  float cos_angle = 0;
  std::array<float, 16> view_proj{};
};

inline constexpr int32_t kUserPointG = 71;
inline constexpr int32_t kUserPointS = 83;

// An attach point, mission frame, 16.16 integers.
struct UserPoint {
  std::array<int32_t, 3> position{};
  std::array<int32_t, 3> direction{};
  int32_t part = 0;
  int32_t type = 0;   // 71 G point, 83 S point
  std::string name;   // up to 16 bytes
};

// The box of the whole collision model, mission frame.
struct CollisionBounds {
  std::array<float, 3> bbox_min{};
  std::array<float, 3> bbox_max{};
  std::array<float, 3> radii{};
  // Table counts: vertices, normals, faces, sections, translations, volume
  // planes, volumes; read and written as stored.
  std::array<uint32_t, 7> tail{};
};

struct CollisionNormal {
  std::array<float, 3> normal{};  // 2.14 in the file
  uint16_t extra = 0;             // dominant axis: 4 x, 2 y, 1 z
};

struct BulletFace {
  std::array<int16_t, 3> corners{};  // relative to the section's first vertex
  int16_t normal_index = 0;          // relative to the section's first normal; < 0 none
  // 16.16 as stored: plane distance d, box min x y z, box max x y z.
  std::array<int32_t, 7> face_words{};
  uint32_t flags = 0;
  uint8_t poly_type = 0;             // the surface
  std::array<uint8_t, 3> extra{};    // carried unchanged
};

struct VolumePlane {
  int16_t flags = 0;
  std::array<float, 3> normal{};  // 2.14 in the file
  float d = 0;                    // 16.16 in the file
};

struct CollisionVolume {
  int32_t type = 0;
  uint32_t flags = 0;
  std::array<int32_t, 6> box{};  // 16.16: min x y z, max x y z
  int32_t plane_count = 0;
};

// Sections own consecutive runs of verts, normals, bullet_faces and volumes
// in section order. Fixed-point fields are 16.16 integers.
struct CollisionSection {
  uint32_t section_word = 0;  // carried unchanged
  int32_t vertex_count = 0;
  int32_t face_count = 0;
  int32_t normal_count = 0;
  int32_t volume_count = 0;
  int32_t parent = 0;
  std::array<uint32_t, 3> aux_words{};  // carried unchanged
  std::array<int32_t, 3> offset{};
  std::array<int32_t, 3> box_min{};
  std::array<int32_t, 3> box_max{};
  std::array<int32_t, 3> sphere_center{};
  int32_t sphere_radius = 0;
};

// All collision data, mission frame.
struct CollisionBlock {
  CollisionBounds bounds;
  std::vector<std::array<float, 3>> verts;  // 8.8 in the file
  std::vector<CollisionNormal> normals;
  std::vector<BulletFace> bullet_faces;
  std::vector<VolumePlane> volume_planes;
  std::vector<CollisionVolume> volumes;
  std::vector<CollisionSection> sections;
  std::vector<std::array<int32_t, 3>> translations;  // 16.16
};

// Records own consecutive runs of occ_verts, occ_planes and occ_faces in
// record order.
struct OcclusionRecord {
  uint8_t type = 0;
  uint8_t section = 0;
  uint8_t connecting = 0;
  uint8_t extra = 0;  // carried unchanged
  std::array<float, 3> center{};  // model frame
  float radius = 0;
  float slot_priority = 0;
  int32_t vert_count = 0;
  int32_t plane_count = 0;
  int32_t face_count = 0;
};

struct OccVertex {
  std::array<float, 3> position{};  // model frame
};

struct OccPlane {
  std::array<float, 3> normal{};  // model frame
  float d = 0;
};

struct OccFace {
  std::array<uint8_t, 3> corners{};  // vertex indices within the record
  uint8_t plane = 0;                 // 0..31
  uint32_t edges_a = 0;
  uint32_t edges_b = 0;
};

struct Model {
  uint32_t version = 0;
  uint32_t has_header = 0;         // a GHDR was read
  std::string name;                // up to 16 bytes
  uint32_t mesh_type = 0;          // 1 rigid, 2 skinned
  uint32_t declared_lod_count = 0;
  int32_t max_radius = 0;          // 16.16 as stored
  std::vector<uint8_t> info_bytes; // INFO payload, carried unchanged
  std::vector<ModelLod> lods;
  uint32_t material_stride = 0;    // 584 when written
  std::vector<Material> materials;
  std::vector<Light> lights;
  std::vector<UserPoint> user_points;
  std::optional<CollisionBlock> collision;
  uint32_t register_stride = 0;    // 24 when written
  std::vector<std::string> registers;  // names of up to 24 bytes
  uint32_t matrix_stride = 0;      // 64 when written
  std::vector<std::array<float, 16>> matrices;  // stored order
  std::vector<OccVertex> occ_verts;
  uint32_t occ_vert_stride = 0;
  std::vector<OccFace> occ_faces;
  uint32_t occ_face_stride = 0;
  std::vector<OcclusionRecord> occ_records;
  uint32_t occ_record_stride = 0;
  std::vector<OccPlane> occ_planes;
  uint32_t occ_plane_stride = 0;
  std::vector<PanmRow> model_panm;  // rows of the first PANM anywhere in the tree
  uint32_t model_panm_stride = 0;
};

// Loads the file at `path` and fills *model. Returns 0, 22 for a missing
// argument, the container's codes, or -1 for a malformed model; on failure
// *model is empty. Prints nothing.
int read_model_file(const char* path, Model* model);

// The same from `length` bytes at `bytes`.
int read_model_bytes(const uint8_t* bytes, size_t length, Model* model);

// Frees everything and leaves *model empty; harmless on an empty Model.
void release_model(Model* model);

// One triangle as window-relative vertex numbers.
using StripTriangle = std::array<uint32_t, 3>;

// Replaces *out with the triangles of `strip`, a strip of `lod`, as
// window-relative vertex numbers, skipping triangles with two equal
// corners. Returns 0, or -1 when the strip's range lies outside the level's
// tables or an index escapes its window (*out is then empty).
int strip_triangles(const ModelLod& lod, const Strip& strip, std::vector<StripTriangle>* out);

}  // namespace t3di
