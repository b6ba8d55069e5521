#include "sceneexport/scene_output.h"

#include <charconv>

#include "text/name_field.h"
#include "text/number_format.h"

namespace t3di {

void drop(SceneOutput& out, const std::string& message) {
  out.dropped.push_back(message);
  out.text += "# dropped: ";
  out.text += message;
  out.text += '\n';
}

void note(SceneOutput& out, const std::string& message) {
  out.notes.push_back(message);
  out.text += "# note: ";
  out.text += message;
  out.text += '\n';
}

void end_line(SceneOutput& out) {
  out.text += '\n';
  if (out.line_drops.empty()) return;
  std::vector<std::string> pending;
  pending.swap(out.line_drops);
  for (const std::string& message : pending) drop(out, message);
}

void append_int(SceneOutput& out, int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.text.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

void append_float(SceneOutput& out, float value) { t3di::append_float(out.text, value); }

void append_double(SceneOutput& out, double value) { t3di::append_double(out.text, value); }

void append_fixed(SceneOutput& out, int32_t value) { append_double(out, static_cast<double>(value) / 65536.0); }

void append_mission_vector(SceneOutput& out, const std::array<float, 3>& v) {
  append_float(out, v[2]);
  out.text += ' ';
  append_float(out, -v[0]);
  out.text += ' ';
  append_float(out, v[1]);
}

void append_name(SceneOutput& out, std::string_view name) {
  NameField field = name_field(name);
  out.text += field.field;
  if (field.cleaned.size() != name.size()) {
    out.line_drops.push_back("the name '" + field.cleaned + name_cleaned_message_tail);
  }
}

}  // namespace t3di
