#include "text/name_field.h"

namespace t3di {
namespace {

// The bytes the C library classifies as white space in the C locale.
bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

NameField name_field(std::string_view name) {
  NameField result;
  result.cleaned.reserve(name.size());
  bool needs_quotes = false;
  for (char c : name) {
    if (c == '"' || c == '\n') continue;
    if (is_c_space(c)) needs_quotes = true;
    result.cleaned += c;
  }
  if (result.cleaned.empty() || result.cleaned[0] == '#') needs_quotes = true;
  if (needs_quotes) {
    result.field.reserve(result.cleaned.size() + 2);
    result.field += '"';
    result.field += result.cleaned;
    result.field += '"';
  } else {
    result.field = result.cleaned;
  }
  return result;
}

}  // namespace t3di
