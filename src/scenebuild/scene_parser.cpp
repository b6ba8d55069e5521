// The t3d reading loop: lines, the header, block opening and closing, the
// dispatch of records to their handlers, the end of input and the shader
// scan; and the model-level records.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "cli/catalog.h"
#include "cli/console.h"
#include "scenebuild/scene.h"
#include "scenebuild/scene_records.h"
#include "text/line_reader.h"

namespace t3di {
namespace {

using Handler = bool (*)(SceneParser&);

// The records that step 10 of the loop handles (every other keyword is
// handled earlier or unknown).
const std::unordered_map<std::string_view, Handler>& record_handlers() {
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"model", handle_model},
      {"skinned", handle_model_flag},
      {"uv1", handle_model_flag},
      {"tangents", handle_model_flag},
      {"register", handle_register},
      {"mtrx", handle_mtrx},
      {"material", handle_material},
      {"texture", handle_texture},
      {"texanim", handle_texanim},
      {"reflect", handle_reflect},
      {"matflags", handle_material_byte},
      {"alphatest", handle_material_byte},
      {"glass", handle_material_byte},
      {"emissive", handle_material_byte},
      {"rgbgen", handle_rgbgen},
      {"alphagen", handle_wave_generator},
      {"ugen", handle_wave_generator},
      {"vgen", handle_wave_generator},
      {"lod", handle_lod},
      {"part", handle_part},
      {"strip", handle_strip},
      {"panm", handle_panm},
      {"track", handle_track},
      {"userpoint", handle_userpoint},
      {"light", handle_light},
      {"cobj", handle_cobj},
      {"csphere", handle_csphere},
      {"cvol", handle_box_volume},
      {"cvolume", handle_box_volume},
      {"cvmesh", handle_cvmesh},
      {"cxlt", handle_cxlt},
      {"occ", handle_occ},
  };
  return handlers;
}

bool is_one_of(const std::string& keyword, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (keyword == name) return true;
  }
  return false;
}

// The header line: t3d and exactly one more field, an int equal to 1.
bool is_header(FieldLine& line) {
  int64_t version = 0;
  return line.fields[0] == "t3d" && line.fields.size() == 2 && read_int(line, version) && version == 1;
}

// Handles one line that has fields and is not the header. Returns false when
// the parse must end (a bad header).
bool handle_line(SceneParser& p) {
  const std::string& keyword = p.keyword();
  if (keyword == "texfile") return true;
  if (!p.header_seen) {
    if (!is_header(p.line)) {
      p.fail("expected the header line 't3d 1'");
      return false;
    }
    p.header_seen = true;
    return true;
  }

  // The hot records first: vertices and triangles of an open strip.
  if ((keyword == "v" || keyword == "t") && !p.occluder_open && !p.cvmesh_open) {
    handle_strip_record(p);
    return true;
  }

  if (is_one_of(keyword, {"ov", "op", "of"})) {
    handle_occluder_record(p);
    return true;
  }
  if (p.occluder_open) close_open_occluder(p);

  if (keyword == "vv" || keyword == "vf") {
    handle_cvmesh_record(p);
    return true;
  }
  if (p.cvmesh_open) close_cvmesh(p);

  if (is_one_of(keyword, {"v", "t", "bones"})) {
    handle_strip_record(p);
    return true;
  }
  if (keyword == "cv") {
    handle_cv(p);
    return true;
  }
  if (keyword == "cp") {
    handle_cp(p);
    return true;
  }

  p.open_cvolume = -1;
  if (keyword == "cf") {
    handle_cf(p);
    return true;
  }

  if (p.strip_open) close_strip(p);
  const auto& handlers = record_handlers();
  auto found = handlers.find(keyword);
  if (found == handlers.end()) {
    p.fail("unknown record '" + keyword + "'");
  } else {
    found->second(p);
  }
  return true;
}

// End of input: close what is open, then the shader scan.
void finish_parse(SceneParser& p) {
  if (p.strip_open) close_strip(p);
  if (p.occluder_open) close_open_occluder(p);
  if (p.cvmesh_open) close_cvmesh(p);
  for (const Material& material : p.scene.materials) {
    const ShaderEntry* entry = shader_entry(material.shader);
    if (entry == nullptr) {
      print_line(stderr, p.context.diagnostics.file_name + ": note: shader '" + material.shader +
                             "' is not in the engine's shader table");
    } else if ((entry->property_word & shader_needs_tangents) != 0) {
      p.scene.tangents = true;
    }
  }
  if (!p.header_seen) report_file(p.context.diagnostics, "empty scene");
}

}  // namespace

bool SceneParser::fail(const std::string& message) {
  report(context.diagnostics, context.diagnostics.line_number, message);
  return false;
}

bool SceneParser::at_end() {
  if (!has_more(line)) return true;
  return fail("unexpected '" + line.fields[line.cursor] + "' after the record");
}

bool SceneParser::register_reference_ok(int64_t style, int64_t index) {
  if (style < kFirstRegisterStyle) return true;
  if (index >= 0 && static_cast<uint64_t>(index) < scene.registers.size()) return true;
  return fail(keyword() + " register " + std::to_string(index) + " is not a declared 'register'");
}

namespace {

// One line of the file: counts it, drops a byte-order mark from the first,
// splits it and handles it. Returns false when the parse must end.
bool parse_row(SceneParser& p, std::string_view row, bool& first) {
  Diagnostics& diagnostics = p.context.diagnostics;
  if (diagnostics.line_number < INT32_MAX) ++diagnostics.line_number;
  if (first && row.size() >= 3 && row.substr(0, 3) == "\xEF\xBB\xBF") row.remove_prefix(3);
  first = false;
  if (add_plain_strip_line(p, row)) return true;

  split_fields_into(p.line, cut_comment(row), NonFinitePolicy::accept);
  if (!p.line.error.empty()) {
    p.fail(p.line.error);
    return true;
  }
  if (p.line.fields.empty()) return true;
  return handle_line(p);
}

}  // namespace

bool parse_scene_text(BuildContext& context, std::string_view text, Scene& scene) {
  SceneParser p(context, scene);
  size_t position = 0;
  bool first = true;
  while (position < text.size()) {
    const char* start = text.data() + position;
    const void* newline = std::memchr(start, '\n', text.size() - position);
    const size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start)
                                  : text.size() - position;
    position += length + (newline ? 1 : 0);
    if (!parse_row(p, std::string_view(start, length), first)) return false;
  }
  finish_parse(p);
  return context.diagnostics.messages.empty();
}

bool parse_scene(BuildContext& context, std::istream& input, Scene& scene) {
  // Read in blocks: a large scene is never held whole in memory.
  SceneParser p(context, scene);
  bool first = true;
  if (!for_each_line(input, [&](std::string_view row) { return parse_row(p, row, first); })) return false;
  finish_parse(p);
  return context.diagnostics.messages.empty();
}

// Model-level records.

bool handle_model(SceneParser& p) {
  if (!read_text(p.line, p.text) || p.text.size() > 15) return p.fail("model needs a name of at most 15 characters");
  if (!p.at_end()) return false;
  p.scene.name = p.text;
  return true;
}

bool handle_model_flag(SceneParser& p) {
  int64_t value = 0;
  if (!read_int_in(p.line, 0, 1, value)) return p.fail(p.keyword() + " takes 0 or 1");
  if (!p.at_end()) return false;
  const bool on = value == 1;
  if (p.keyword() == "tangents") {
    p.scene.tangents = on;
    return true;
  }
  if (p.keyword() == "skinned") {
    p.scene.skinned = on;
  } else {
    p.uv1 = on;
  }
  // The flag is set even so: the records that follow are read with it.
  if (!p.scene.lods.empty()) return p.fail(p.keyword() + " must precede the first lod");
  return true;
}

bool handle_register(SceneParser& p) {
  if (!read_text(p.line, p.text) || p.text.size() > 24) {
    return p.fail("register needs a name of at most 24 characters");
  }
  if (!p.at_end()) return false;
  p.register_index[p.text] = static_cast<int64_t>(p.scene.registers.size());
  p.scene.registers.push_back(p.text);
  if (register_number(p.text) < 0) {
    print_line(stderr, p.context.diagnostics.file_name + ":" + std::to_string(p.context.diagnostics.line_number) +
                           ": note: CTRL register '" + p.text + "' is not in the catalog; the loader reads LOD_FRAC");
  }
  return true;
}

bool handle_mtrx(SceneParser& p) {
  double m[9];
  if (!read_reals(p.line, 9, m)) return p.fail("mtrx needs nine values (a 3x3 rotation, row-major)");
  if (!p.at_end()) return false;
  // A.M.At with A = rows (0,-1,0), (0,0,1), (1,0,0): model axis i is mission
  // axis source[i] times sign[i].
  static constexpr int source[3] = {1, 2, 0};
  static constexpr double sign[3] = {-1, 1, 1};
  SceneMatrix out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out[static_cast<size_t>(i * 4 + j)] = static_cast<float>(sign[i] * sign[j] * m[source[i] * 3 + source[j]]);
    }
  }
  out[15] = 1;
  p.scene.matrices.push_back(out);
  return true;
}

}  // namespace t3di
