/*
 * Checks that a name written as a record field comes back as one field. Each name goes through
 * name_field, and the result is put after a keyword and sent through cut_comment and split_fields,
 * so the quoting is judged by the reader's own rules.
 */
#include "text/name_field.h"

#include <gtest/gtest.h>

#include "text/record_line.h"

namespace t3di::test {
namespace {

TEST(NameField, QuotesOnlyWhatWouldNotSplitBackAsOneField) {
  struct Case {
    std::string name;
    const char* field;
    const char* cleaned;
  };
  // The quoting depends on the cleaned name: "#x with a leading quote mark first loses that mark,
  // and the #x left over would start a comment, so it gets quotes.
  const Case cases[] = {
      {"body", "body", "body"},
      {"a#b", "a#b", "a#b"},
      {"my part", "\"my part\"", "my part"},
      {"#tag", "\"#tag\"", "#tag"},
      {"", "\"\"", ""},
      {"tab\there", "\"tab\there\"", "tab\there"},
      {"cr\r", "\"cr\r\"", "cr\r"},
      {"say \"hi\"", "\"say hi\"", "say hi"},
      {"a\"b", "ab", "ab"},
      {"two\nlines", "twolines", "twolines"},
      {"\"", "\"\"", ""},
      {"\"#x", "\"#x\"", "#x"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    NameField result = name_field(c.name);
    EXPECT_EQ(result.field, c.field) << c.name;
    EXPECT_EQ(result.cleaned, c.cleaned) << c.name;
    FieldLine line = split_fields(cut_comment("k " + result.field), NonFinitePolicy::reject);
    EXPECT_EQ(line.error, "") << c.name;
    EXPECT_EQ(line.fields, (std::vector<std::string>{"k", c.cleaned})) << c.name;
  }
}

TEST(NameField, MessageTailCompletesTheCleanedNameMessage) {
  NameField result = name_field("a\"b");
  EXPECT_EQ("the name '" + result.cleaned + name_cleaned_message_tail,
            "the name 'ab' held a '\"' or a line break (written without it)");
}

}  // namespace
}  // namespace t3di::test
