// The scene command: a 3DI model written as t3d text that build turns back
// into the same model.
//
// Flow: read the model (on failure "tessarin-3di: cannot read <path>", 1);
// index the image files of the model's folder for the texfile lines; write
// the scene (scene_writer.h) into one buffer; write it through a ".part"
// file; then print every drop as "tessarin-3di: note: scene drops <message>"
// and every note as "tessarin-3di: note: <message>" on standard error.
// Nothing goes to standard output.
#pragma once

#include <string>

namespace t3di {

// Returns 0 on success, 1 when the model cannot be read or the text cannot
// be written.
int run_scene(const std::string& model_path, const std::string& out_path);

}  // namespace t3di
