// Any glTF scene as a 3DI model, from its geometry, materials, skin and
// lights, with the naming conventions the README lists:
//
//   nodes with meshes        parts (hierarchy kept through the nodes that
//                            are parts; node rotation and scale baked into
//                            the vertices, since parts carry positions only)
//   name suffix _LOD<n>      the node and its subtree belong to level n
//   empty node UP_<name>     a user point named <name> (G type; S type for
//                            UPS_<name>)
//   KHR_lights_punctual      point and spot lights
//   a skin                   a skinned model whose parts are the joints
//   node COL_<name>          a collision mesh: the faces of a collision
//                            section following the part above it (no part)
//   node CVX_<name>          a convex volume from its faces' planes, in the
//                            section of the nearest COL_ ancestor, else in
//                            the one section of its part's free volumes
//                            (see collision_import.h; skinned: the section of
//                            the joint above it)
//
// Lights, user points and collision under a level past the first follow
// part 0. Primitives become strips by material and alpha mode (BLEND makes
// the alpha run), split so that every strip keeps 16-bit indices, 65535
// vertices and, in a skinned model, at most 16 bones. Materials take their
// shader tag from extras["t3di"]["shader"] or a default by alpha mode,
// normal map and skin (see material_tag); base colour and normal textures
// become texture slots by file name, and an embedded image is written as a
// PNG beside the output. What cannot be carried is skipped with a note
// naming it.
//
// Limits the format sets and an import cannot meet are errors naming the
// node, skin or material: 255 parts a level, the collision limits of
// collision_import.h, user points within 32768 of the origin (16.16), 8
// sitex seats, texture file names of 16 characters, shader tags of 32, and
// vertices and indices within the bytes a 3DI file holds.
// Names that only need shortening are cut with a note: the model name and
// user point names (15), an embedded image's file name (16).
#pragma once

#include <string>
#include <vector>

#include "gltf/gltf_input.h"
#include "model3di/model.h"

namespace t3di {

struct ImageToWrite {
  std::string file_name;      // beside the output
  std::vector<uint8_t> bytes;  // PNG
};

struct GeometryImport {
  Model model;
  std::vector<ImageToWrite> images;
  std::vector<std::string> notes;
};

// False with `message` when a limit of the format cannot be met.
//
// With a `guide` (the records of one of our exports whose geometry another
// tool rewrote, as import_exported_model rebuilds them without geometry),
// only the part meshes are read: each mesh's extras name its level and
// part, its vertices are already in the model frame, glTF materials map
// to the 3DI materials their extras name, and every other record comes from
// the guide.
bool import_geometry(const GltfInput& input, GeometryImport& out, std::string& message, const Model* guide = nullptr);

// The default shader tag of a material.
const char* material_tag(bool skinned, bool blend, bool normal_map);

}  // namespace t3di
