#include "model3di/model.h"

namespace t3di {

void release_model(Model* model) {
  if (model != nullptr) *model = Model{};
}

int read_model_file(const char* path, Model* model) {
  if (path == nullptr || model == nullptr) return 22;
  release_model(model);
  return -1;
}

int read_model_bytes(const uint8_t* bytes, size_t length, Model* model) {
  if (bytes == nullptr || length == 0 || model == nullptr) return 22;
  release_model(model);
  return -1;
}

int strip_triangles(const ModelLod& /*lod*/, const Strip& /*strip*/, std::vector<StripTriangle>* out) {
  if (out == nullptr) return 22;
  out->clear();
  return -1;
}

}  // namespace t3di
