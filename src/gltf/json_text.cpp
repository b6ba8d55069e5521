/*
 * Parses JSON with simdjson and copies its tree into nlohmann values by recursion, a call for each
 * value. A failure at any depth makes the whole conversion false; parse_json_text then drops the
 * partial result and starts again from the text with nlohmann's parser.
 */
#include "gltf/json_text.h"

#include <simdjson.h>

#include <string_view>

namespace t3di {
namespace {

using nlohmann::json;

// Counts containers: the root is at depth 0, so objects and arrays at depths 0 to 63 are converted
// and one at 64 is refused, while a plain value at depth 64 still passes.
constexpr int kMaxDepth = 64;

// simdjson's element as nlohmann json; false past kMaxDepth levels. Each
// value is taken into a local first: simdjson's results are temporaries.
bool json_from_element(simdjson::dom::element element, int depth, json& out) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::OBJECT: {
      simdjson::dom::object object;
      if (depth == kMaxDepth || element.get(object) != simdjson::SUCCESS) return false;
      out = json::object();
      for (const simdjson::dom::key_value_pair field : object) {
        json value;
        if (!json_from_element(field.value, depth + 1, value)) return false;
        // Assigning through operator[] makes a later key replace an earlier one: {"a":1,"a":2}
        // gives 2. An emplace would keep the 1.
        out[std::string(field.key)] = std::move(value);
      }
      return true;
    }
    case Type::ARRAY: {
      simdjson::dom::array array;
      if (depth == kMaxDepth || element.get(array) != simdjson::SUCCESS) return false;
      out = json::array();
      for (const simdjson::dom::element item : array) {
        json value;
        if (!json_from_element(item, depth + 1, value)) return false;
        out.push_back(std::move(value));
      }
      return true;
    }
    case Type::STRING: {
      std::string_view text;
      if (element.get(text) != simdjson::SUCCESS) return false;
      // Copied, because the view points into the parser's memory.
      out = std::string(text);
      return true;
    }
    case Type::INT64: {
      int64_t value = 0;
      if (element.get(value) != simdjson::SUCCESS) return false;
      // simdjson reports 5 as a signed integer; it is stored as unsigned, while -5 stays signed.
      if (value >= 0) {
        out = static_cast<uint64_t>(value);
      } else {
        out = value;
      }
      return true;
    }
    case Type::UINT64: {
      uint64_t value = 0;
      if (element.get(value) != simdjson::SUCCESS) return false;
      out = value;
      return true;
    }
    case Type::DOUBLE: {
      double value = 0;
      if (element.get(value) != simdjson::SUCCESS) return false;
      out = value;
      return true;
    }
    case Type::BOOL: {
      bool value = false;
      if (element.get(value) != simdjson::SUCCESS) return false;
      out = value;
      return true;
    }
    case Type::NULL_VALUE:
      out = nullptr;
      return true;
  }
  return false;
}

}  // namespace

json parse_json_text(const std::string& text) {
  // Must live as long as the elements are read, since they refer to its storage.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  json value;
  if (parser.parse(text).get(root) == simdjson::SUCCESS && json_from_element(root, 0, value)) return value;
  // Without a callback and with exceptions off, bad text gives a discarded value instead of a
  // throw.
  return json::parse(text, nullptr, false);
}

}  // namespace t3di
