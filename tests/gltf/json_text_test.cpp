#include "gltf/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "gltf/gltf_input.h"

namespace t3di::test {
namespace {

using nlohmann::json;

// The quick reader must give what nlohmann's parser gives, down to the
// number types and the texts it refuses.
TEST(JsonText, GivesWhatNlohmannsParserGives) {
  const std::string long_hex(200000, 'a');
  const std::string texts[] = {
      "{\"t3di\":{\"faces\":\"" + long_hex + "\",\"count\":3}}",
      "{\"x\":[],\"y\":{},\"z\":null,\"w\":[null,1,null]}",
      "[0, 1, -1, 4294967295, 9223372036854775807, 9223372036854775808, 18446744073709551615]",
      "[-9223372036854775808, -9223372036854775809, 18446744073709551616, 1e400, -1e400]",
      "[0.0, -0.0, 1E2, 0.1, 1.5e-320, 2.2250738585072014e-308, 0.30000000000000004]",
      "{\"a\":1,\"a\":2,\"b\":{\"a\":3}}",
      "\"\\u0000x\\ud83d\\ude00\\n\\\"\"",
      "  [true, false]  ",
      std::string(65, '[') + std::string(65, ']'),
      std::string(64, '[') + std::string(64, ']'),
      // Refused by both.
      "[1]x", "\"\\ud800\"", "\"\xff\"", "[01]", "{\"a\" 1}", "", "[1,]", "nan", "'a'",
  };
  for (const std::string& text : texts) {
    const json quick = parse_json_text(text);
    const json slow = json::parse(text, nullptr, false);
    ASSERT_EQ(quick.is_discarded(), slow.is_discarded()) << text.substr(0, 80);
    if (slow.is_discarded()) continue;
    EXPECT_EQ(quick.dump(), slow.dump()) << text.substr(0, 80);
    // dump() spells 5 and 5u alike: compare each number's type too.
    auto types = [](const json& value) {
      std::string out;
      const auto visit = [&out](auto& self, const json& v) -> void {
        out += std::to_string(static_cast<int>(v.type()));
        if (v.is_structured())
          for (const json& item : v) self(self, item);
      };
      visit(visit, value);
      return out;
    };
    EXPECT_EQ(types(quick), types(slow)) << text.substr(0, 80);
  }
  // The one difference: an integer written -0 is unsigned here, signed
  // there; the values are equal.
  EXPECT_EQ(parse_json_text("[-0]"), json::parse("[-0]"));
}

TEST(JsonText, ExtrasOfAnObjectComeThroughIt) {
  EXPECT_EQ(t3di_extras_of("{\"t3di\":{\"a\":[],\"b\":null}}").dump(), "{\"a\":[],\"b\":null}");
  EXPECT_TRUE(t3di_extras_of("{\"t3di\":[1,}").is_null());
  EXPECT_TRUE(t3di_extras_of("{\"other\":1}").is_null());
}

}  // namespace
}  // namespace t3di::test
