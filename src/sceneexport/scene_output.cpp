/*
 * Builds the scene text by appending to one string, with drop and note messages copied into lists
 * as well. Values go in through the append_ functions, or through open_room, the put_ functions
 * and close_room, which write by raw pointer into space made beforehand. Messages about shortened
 * names wait in line_drops until end_line, because drop writes a whole line of its own.
 */
#include "sceneexport/scene_output.h"

#include <charconv>
#include <cstring>

#include "text/name_field.h"
#include "text/number_format.h"

namespace t3di {

// Call this at the start of a line: the comment goes in wherever the text stands, so in mid-record
// it would join the record.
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
  // The longest value, -9223372036854775808, has 20 characters, so to_chars cannot run out of
  // room.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.text.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

void append_float(SceneOutput& out, float value) { t3di::append_float(out.text, value); }

void append_double(SceneOutput& out, double value) { t3di::append_double(out.text, value); }

void append_fixed(SceneOutput& out, int32_t value) { append_double(out, static_cast<double>(value) / 65536.0); }

void append_mission_vector(SceneOutput& out, const std::array<float, 3>& v) {
  close_room(out, put_mission_vector(open_room(out, kMissionVectorRoom), v));
}

// The resize may move the buffer, so pointers taken before it are void, and nothing else may
// append until close_room has cut the text.
char* open_room(SceneOutput& out, size_t room) {
  const size_t size = out.text.size();
  out.text.resize(size + room);
  return out.text.data() + size;
}

void close_room(SceneOutput& out, const char* end) { out.text.resize(static_cast<size_t>(end - out.text.data())); }

char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* put_int(char* at, int64_t value) { return std::to_chars(at, at + kIntRoom, value).ptr; }

// Each value but the last is at most 15 bytes and a blank.
char* put_mission_vector(char* at, const std::array<float, 3>& v) {
  at = put_float(at, v[2]);
  *at++ = ' ';
  at = put_float(at, -v[0]);
  *at++ = ' ';
  return put_float(at, v[1]);
}

void append_name(SceneOutput& out, std::string_view name) {
  NameField field = name_field(name);
  out.text += field.field;
  if (field.cleaned.size() != name.size()) {
    out.line_drops.push_back("the name '" + field.cleaned + name_cleaned_message_tail);
  }
}

}  // namespace t3di
