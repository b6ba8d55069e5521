// JSON text to nlohmann json values, quickly. The extras of our exports
// carry megabytes of hexadecimal strings, which nlohmann's parser reads a
// byte at a time; simdjson reads them many bytes a step. The value given is
// the one nlohmann's parser gives for the same text: numbers keep its types
// (non-negative integers unsigned, negative ones signed, anything with a
// point or an exponent a double; only an integer written -0 differs, read
// as unsigned 0 where nlohmann gives a signed 0), objects keep the last of repeated keys,
// and empty arrays, empty objects and nulls stay. Text simdjson refuses
// (numbers past 64 bits or a double's range, nesting deeper than 64 levels,
// anything malformed) goes to nlohmann's parser, which decides.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace t3di {

// The value of `text`, or a discarded value when it is not JSON.
nlohmann::json parse_json_text(const std::string& text);

}  // namespace t3di
