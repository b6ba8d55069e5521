// The state of one t3d parse and the record handlers that share it.
//
// Each handler takes the split line of its record, checks every field in the
// order the diagnostics are listed for the record, then checks that no field
// is left ("unexpected '...' after the record"), and only then applies the
// record. The first failed check reports one diagnostic against the current
// line and abandons the record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scenebuild/occlusion_compile.h"
#include "scenebuild/scene.h"
#include "text/record_line.h"

namespace t3di {

// Styles from this code on name a control register.
inline constexpr int64_t kFirstRegisterStyle = 113;

// A strip being filled, with the part it will join when it closes.
struct StripDraft {
  SceneStrip strip;
  size_t lod = 0;
  size_t part = 0;
};

// A cvmesh volume being filled, in mission axes.
struct CvmeshDraft {
  size_t section = 0;
  int32_t type = 0;
  uint32_t flags = 0;
  std::string label;                            // may be empty
  int32_t line = 0;                             // the line of its `cvmesh` record
  std::vector<std::array<double, 3>> vertices;  // `vv`
  std::vector<std::array<int32_t, 3>> faces;    // `vf`
};

// What a panm row remembers beyond its PanmRow.
struct PanmRowState {
  bool explicit_flags = false;  // the `panm` record gave flags
  uint32_t trans_axis = 0;      // axis of its most recent trans track
};

struct SceneParser {
  BuildContext& context;
  Scene& scene;
  FieldLine line;
  bool header_seen = false;
  bool uv1 = false;
  int64_t open_material = -1;
  int64_t open_lod = -1;
  int64_t open_part = -1;
  int64_t open_section = -1;
  int64_t open_cvolume = -1;  // section whose last volume takes `cp` records
  bool strip_open = false;
  StripDraft strip;
  bool occluder_open = false;
  OccluderDraft occluder;
  bool cvmesh_open = false;
  CvmeshDraft cvmesh;
  std::vector<std::vector<PanmRowState>> panm_state;  // per level of detail, per row
  // The index of the last `register` record of each name.
  std::unordered_map<std::string, int64_t> register_index;
  std::string text;  // scratch for name fields

  SceneParser(BuildContext& c, Scene& s) : context(c), scene(s) {}

  const std::string& keyword() const { return line.fields[0]; }
  // Reports `message` against the current line; returns false so that a
  // handler can `return fail(...)`.
  bool fail(const std::string& message);
  // True when no field is left; otherwise reports the first extra one.
  bool at_end();
  // Checks a register reference of a record whose style is `style`: for a
  // register style the index must name a `register` record declared so far.
  bool register_reference_ok(int64_t style, int64_t index);
  // Reads a real at the cursor, or fails silently.
  bool real(double& out) { return read_real(line, out); }
};

// Closing blocks.
void close_strip(SceneParser& p);
void close_open_occluder(SceneParser& p);
void close_cvmesh(SceneParser& p);

// Model-level records; each returns false when it reported a diagnostic.
bool handle_model(SceneParser& p);
bool handle_model_flag(SceneParser& p);  // skinned, uv1, tangents
bool handle_register(SceneParser& p);
bool handle_mtrx(SceneParser& p);

// Materials.
bool handle_material(SceneParser& p);
bool handle_texture(SceneParser& p);
bool handle_texanim(SceneParser& p);
bool handle_reflect(SceneParser& p);
bool handle_material_byte(SceneParser& p);  // matflags, alphatest, glass, emissive
bool handle_rgbgen(SceneParser& p);
bool handle_wave_generator(SceneParser& p);  // alphagen, ugen, vgen

// Levels of detail, parts, strips and part animation.
bool handle_lod(SceneParser& p);
bool handle_part(SceneParser& p);
bool handle_strip(SceneParser& p);
bool handle_strip_record(SceneParser& p);  // v, t, bones

// The quick way through the bulk of a scene: a v line of plain decimal reals
// (and, when skinned, plain bone slots) or a t line of the open strip, taken
// as the general way would take it.
// False, with nothing done, for any other line.
bool add_plain_strip_line(SceneParser& p, std::string_view row);
bool handle_panm(SceneParser& p);
bool handle_track(SceneParser& p);

// User points and lights.
bool handle_userpoint(SceneParser& p);
bool handle_light(SceneParser& p);

// Collision sections.
bool handle_cobj(SceneParser& p);
bool handle_csphere(SceneParser& p);
bool handle_cv(SceneParser& p);
bool handle_cf(SceneParser& p);
bool handle_cp(SceneParser& p);
bool handle_box_volume(SceneParser& p);  // cvol, cvolume
bool handle_cvmesh(SceneParser& p);
bool handle_cvmesh_record(SceneParser& p);  // vv, vf
bool handle_cxlt(SceneParser& p);

// Occlusion records.
bool handle_occ(SceneParser& p);
bool handle_occluder_record(SceneParser& p);  // ov, op, of

}  // namespace t3di
