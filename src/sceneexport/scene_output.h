// The output state of the scene writer: the t3d text built so far, in one
// buffer, with the messages of what the text cannot carry.
//
// Two kinds of message go into both the text and a list:
//   drop  "# dropped: <message>"  something of the model a rebuild loses
//   note  "# note: <message>"     something worth knowing that loses nothing
// The command prints both lists on standard error once the file is written.
//
// Lines are built with the appenders below and finished with end_line. A
// name that loses a character on the way into its field (a double quote or
// a line feed) raises its drop when the line ends, so the comment line never
// splits a record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/number_format.h"

namespace t3di {

struct SceneOutput {
  std::string text;                     // the t3d text so far
  std::vector<std::string> dropped;     // drop messages, in the order raised
  std::vector<std::string> notes;       // note messages, in the order raised
  std::vector<std::string> line_drops;  // name drops waiting for end_line
};

// Appends message to `dropped` and the line "# dropped: <message>".
void drop(SceneOutput& out, const std::string& message);

// Appends message to `notes` and the line "# note: <message>".
void note(SceneOutput& out, const std::string& message);

// Ends the current line, then raises the name drops it collected.
void end_line(SceneOutput& out);

// Plain text, and integers in decimal with a minus sign when negative.
inline void append_text(SceneOutput& out, std::string_view text) { out.text += text; }
void append_int(SceneOutput& out, int64_t value);

// A value held as a 32-bit float ("%.9g"), or as a double ("%.17g").
void append_float(SceneOutput& out, float value);
void append_double(SceneOutput& out, double value);

// A 16.16 value: the integer / 65536 in double precision, "%.17g". Every
// such text reads back to the same integer.
void append_fixed(SceneOutput& out, int32_t value);

// A model-frame vector (x, y, z) in mission axes: z, then -x, then y, each
// "%.9g" and separated by blanks. A zero x is written 0 whatever its sign.
void append_mission_vector(SceneOutput& out, const std::array<float, 3>& v);

// Lines built in place, for the millions of vertex and triangle lines:
// open_room grows the text by `room` bytes and returns where they start; the
// put_ functions write there and return the end of what they wrote;
// close_room cuts the text back to that end.
char* open_room(SceneOutput& out, size_t room);
void close_room(SceneOutput& out, const char* end);

// The room each put_ needs past `at`.
inline constexpr size_t kIntRoom = 20;
inline constexpr size_t kMissionVectorRoom = 2 * 16 + kFloatRoom;

char* put_text(char* at, std::string_view text);
char* put_int(char* at, int64_t value);
char* put_mission_vector(char* at, const std::array<float, 3>& v);

// A name as one field that splits back to the cleaned name. When the name
// loses a double quote or a line feed, end_line drops "the name '<cleaned>'
// held a '"' or a line break (written without it)".
void append_name(SceneOutput& out, std::string_view name);

}  // namespace t3di
