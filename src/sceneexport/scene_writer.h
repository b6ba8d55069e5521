// The scene writer: a Model written as t3d text that `build` turns back into
// the same model. What the text cannot carry is named in drop lines, what is
// worth knowing in note lines (scene_output.h).
//
// The text always builds. Where the model holds a value that the grammar or
// build's whole-scene checks refuse (a register, part, material, frame or
// vertex the model lacks, a count past a limit of the format, a name too
// long), the writer writes the nearest value build takes or leaves the
// record out, and drops a message naming the record and the stored value.
// The one exception is a model name of 16 bytes, which is written whole.
//
// Record order of the whole file:
//   t3d 1
//   # scene of <model path> (tessarin-3di scene)
//   model, skinned, tangents, uv1, register      (model_records.cpp)
//   mtrx                                          (model_records.cpp)
//   material with its sub-records and texfile     (material_records.cpp)
//   lod with its parts, strips and panm rows      (lod_records.cpp)
//     (an empty lod for a model without levels)
//   userpoint, light                              (light_records.cpp)
//   occ, cobj with its records, cxlt              (collision_records.cpp)
//
// Conventions: render data (vertices, parts, lights, matrices, occluders) is
// held in model axes and written in mission axes; collision data and user
// points are held and written in mission axes. 32-bit floats are written
// "%.9g", 16.16 integers as their value / 65536 with "%.17g".
#pragma once

#include <string>
#include <vector>

#include "model3di/model.h"
#include "sceneexport/lod_layout.h"
#include "sceneexport/scene_output.h"
#include "sceneexport/texture_files.h"

namespace t3di {

// Writes the whole scene of `model` into out; `model_path` is named in the
// comment line at the top and `textures` answers the texfile lookups.
void write_scene(const Model& model, const std::string& model_path, const TextureFileIndex& textures,
                 SceneOutput& out);

// The parts of write_scene, in the order it calls them.

// model, skinned, tangents, uv1 and register records.
void write_model_records(const Model& model, SceneOutput& out);
// mtrx records for matrices 1 on, in mission axes.
void write_matrices(const Model& model, SceneOutput& out);
// material records with their sub-records and the texfile lines.
void write_materials(const Model& model, const TextureFileIndex& textures, SceneOutput& out);
// True when any vertex of any level has a second coordinate pair that
// differs from its first (compared as floats, so a NaN always differs).
bool model_has_second_uv(const Model& model);
// The lod records of level `lod_number`, with its parts, strips and panm
// rows; returns how the level was laid out.
LodLayout write_lod(const Model& model, size_t lod_number, bool second_uv, SceneOutput& out);
// For a model without levels: an empty level, since build needs one.
void write_empty_lod(SceneOutput& out);
// Drops the model-level part animation rows when the levels written do
// not give them back.
void drop_model_panm(const Model& model, SceneOutput& out);
void write_user_points(const Model& model, SceneOutput& out);
void write_lights(const Model& model, SceneOutput& out);
void write_occluders(const Model& model, SceneOutput& out);
// `layouts` holds the layout of every level, as write_lod returned them.
void write_collision_sections(const Model& model, const std::vector<LodLayout>& layouts, SceneOutput& out);
void write_translations(const Model& model, SceneOutput& out);

// The cone half-angle to write for a stored light: a float v for which
// cos(v * 0.017453289f) gives back `cos_angle` bit for bit and whose whole
// degrees are the `falloff` byte. Pass one also asks that light_projection
// with v gives back `view_proj` bit for bit; pass two settles for the
// cosine. Each pass tries the falloff byte itself, then walks 16384 floats
// up and down from acos(cos_angle) in degrees. Without a match the angle is
// that starting value.
float find_cone_angle(const Light& light);

}  // namespace t3di
