// The occlusion tables of an assembled model: the compiled occluders, one
// after another, each owning consecutive runs of the vertex, plane and face
// tables.
#include "scenebuild/assemble_model.h"

namespace t3di {

void lay_out_occluders(const Scene& scene, Model& model) {
  for (const SceneOccluder& occluder : scene.occluders) {
    model.occ_records.push_back(occluder.record);
    model.occ_verts.insert(model.occ_verts.end(), occluder.vertices.begin(), occluder.vertices.end());
    model.occ_planes.insert(model.occ_planes.end(), occluder.planes.begin(), occluder.planes.end());
    model.occ_faces.insert(model.occ_faces.end(), occluder.faces.begin(), occluder.faces.end());
  }
  model.occ_record_stride = 36;
  model.occ_vert_stride = 12;
  model.occ_plane_stride = 16;
  model.occ_face_stride = 12;
}

}  // namespace t3di
