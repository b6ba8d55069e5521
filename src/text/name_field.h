// Names on output: a name written as one field that splits back into
// exactly one field equal to the cleaned name.
#pragma once

#include <string>
#include <string_view>

namespace t3di {

struct NameField {
  std::string field;    // the text to write
  std::string cleaned;  // the name with every '"' and line feed removed
};

// The cleaned name, wrapped in double quotes when it is empty, begins with
// '#' or holds white space (space, tab, line feed, vertical tab, form feed,
// carriage return). When cleaned is shorter than the name, the caller reports
// "the name '" + cleaned + name_cleaned_message_tail.
NameField name_field(std::string_view name);

inline constexpr const char* name_cleaned_message_tail =
    "' held a '\"' or a line break (written without it)";

}  // namespace t3di
