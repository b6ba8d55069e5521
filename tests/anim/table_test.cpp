/*
 * Checks reading, writing and naming rules of animation tables, using text and rows held in
 * memory. Table text is parsed to fixed-size records and then to rows, and show turns the rows
 * into one string, so a single comparison covers keys, variants and their order. The writer tests
 * go the other way: format_table_text takes hand-built records, encode_table takes rows and
 * reports a message when it fails. Both must leave the output text empty on failure, so the tests
 * fill it beforehand where they check that.
 */
#include <gtest/gtest.h>

#include "anim/table.h"

namespace t3di::test {
namespace {

// The check on the parse result is non-fatal, so a failed parse is reported and the rows of
// whatever records remain are still compared.
std::vector<TableRow> parse_rows(const std::string& text) {
  std::vector<TableRecord> records;
  EXPECT_EQ(parse_table_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), records), 0);
  return rows_from_records(records);
}

// Gives one line for each row, as in "[anim_idle] <a> <b>", so that an empty table shows as an
// empty string and blanks inside a variant stay visible between the brackets.
std::string show(const std::vector<TableRow>& rows) {
  std::string out;
  for (const TableRow& row : rows) {
    out += "[" + row.key + "]";
    for (const std::string& v : row.variants) out += " <" + v + ">";
    out += "\n";
  }
  return out;
}

std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

TEST(TableText, ReadsLinesTokensAndLimits) {
  struct Case {
    std::string text;
    std::string rows;
  };
  // Longer than the 63 bytes that are kept: with a leading k the key is 71 bytes and is cut to the
  // k and 62 v's.
  const std::string long_token(70, 'v');
  // Worked numbers for the limits below: 9 key bytes and 990 blanks make 999, so the a is byte
  // 1000 and the b after it is not seen. The key counts as a token too: with 28 blank quoted
  // tokens x is the 30th and is read, with 29 it is the 31st and the row is left without a
  // variant.
  const Case cases[] = {
      {"anim_idle\t\t\t\t\"idle_a\" \"idle_b.bad\"\r\n", "[anim_idle] <idle_a> <idle_b.bad>\n"},
      {"  \t anim_walk walk1,walk2\r\n", "[anim_walk] <walk1> <walk2>\n"},
      // A key of 5 bytes names no slot; 6 bytes does.
      {"abcde x\r\nabcdef y\r\n", "[abcdef] <y>\n"},
      // A line without a variant is dropped.
      {"anim_idle\r\nanim_walk ;x\r\n", ""},
      // Comments: ; and // end the line, a first token beginning with / drops it.
      {"// anim_idle x\r\n/anim_idle x\r\nanim_idle a;b c\r\nanim_walk w//x y\r\n",
       "[anim_idle] <a>\n[anim_walk] <w>\n"},
      {"anim_idle \"a;b\" \"c//d\" \"e f\"\r\n", "[anim_idle] <a;b> <c//d> <e f>\n"},
      // A token beginning with / ends the variants; a single slash inside a token does not.
      {"anim_idle a/b /c d\r\n", "[anim_idle] <a/b>\n"},
      // A quote ends the token before it; empty quotes give no token; quoted
      // tokens are trimmed and dropped when empty; an unclosed quote runs to the end.
      {"anim_idle ab\"cd\"\"\" \"  \" \" e \" \"f g\r\n", "[anim_idle] <ab> <cd> <e> <f g>\n"},
      // Nine variants read as eight.
      {"anim_idle 1 2 3 4 5 6 7 8 9\r\n", "[anim_idle] <1> <2> <3> <4> <5> <6> <7> <8>\n"},
      // Keys and variants are cut to 63 bytes.
      {"k" + long_token + " " + long_token + "\r\n", "[k" + std::string(62, 'v') + "] <" + std::string(63, 'v') + ">\n"},
      // Only CR LF ends a line; a lone LF or CR is inside it.
      {"anim_idle a\nanim_walk b\r\n", "[anim_idle] <a\nanim_walk> <b>\n"},
      // A last line without CR LF is read whole.
      {"anim_idle a\r\nanim_walk bc", "[anim_idle] <a>\n[anim_walk] <bc>\n"},
      {"anim_walk \"bc\"", "[anim_walk] <bc>\n"},
      // A NUL ends the text of its line.
      {std::string("anim_idle a\0b\r\nanim_walk c\r\n", 27), "[anim_idle] <a>\n[anim_walk] <c>\n"},
      // At most 1000 bytes of a line are looked at, and at most 30 tokens.
      {"anim_idle" + std::string(990, ' ') + "ab\r\n", "[anim_idle] <a>\n"},
      // Blank quoted tokens count toward the 30 but give no variant.
      {"anim_idle" + repeat(" \" \"", 28) + " x\r\n", "[anim_idle] <x>\n"},
      {"anim_idle" + repeat(" \" \"", 29) + " x\r\n", ""},
      {"anim_idle a b c d e f g h i j k l m n o p q r s t u v w x y z A B C\r\n",
       "[anim_idle] <a> <b> <c> <d> <e> <f> <g> <h>\n"},
      {"not a table at all\r\n\r\n", ""},
  };
  for (const Case& test : cases) EXPECT_EQ(show(parse_rows(test.text)), test.rows) << test.text;

  // Starts with three records so that the check for an empty list shows that a failed parse clears
  // what the caller passed in.
  std::vector<TableRecord> records(3);
  EXPECT_EQ(parse_table_text(reinterpret_cast<const uint8_t*>(""), 0, records), -1);
  EXPECT_TRUE(records.empty());
}

// Builds a record directly, without the checks encode_table makes, so that the writer can be given
// bad input.
TableRecord record(const std::string& key, const std::vector<std::string>& variants) {
  TableRecord r;
  // At most 63 bytes are copied and std::string::copy adds no NUL, so the end of the text has to
  // be in the record already.
  key.copy(r.key, 63);
  r.variant_count = variants.size();
  // Stops at eight variants although variant_count keeps the full number.
  for (size_t v = 0; v < variants.size() && v < 8; ++v) variants[v].copy(r.variants[v], 63);
  return r;
}

TEST(TableText, WritesTheGamesLayoutAndReadsItBack) {
  const std::vector<TableRecord> records = {record("anim_reset", {"rig"}),
                                            record("anim_idle", {"idle_a", "idle b.bad", "c,d;e//f"})};
  std::string text;
  ASSERT_EQ(format_table_text(records, text), 0);
  // The closing NUL is part of the expected bytes and is added as a char, because a NUL within the
  // literal would end the string built from it.
  EXPECT_EQ(text, std::string("\r\nanim_reset\t\t\t\t\"rig\"\r\nanim_idle\t\t\t\t\"idle_a\" \"idle b.bad\" \"c,d;e//f\""
                              "\r\n\r\n\r\n") + '\0');
  // The comma, semicolon and double slash come back as part of one variant because the writer puts
  // quotes around it.
  EXPECT_EQ(show(parse_rows(text)), "[anim_reset] <rig>\n[anim_idle] <idle_a> <idle b.bad> <c,d;e//f>\n");
}

// The refused keys and variants are largely ones the parser would change: "anim idle" would split
// into key and variant, " a" would be trimmed to "a", and "abcde" names no slot.
TEST(TableText, WriterRefusesWhatWouldNotReadBack) {
  const std::vector<TableRecord> refused = {
      record("abcde", {"a"}),          record("anim idle", {"a"}),   record("anim,idle", {"a"}),
      record("anim;idle", {"a"}),      record("anim\"idle", {"a"}),  record("anim//idle", {"a"}),
      record("anim\x7fidle", {"a"}),   record("anim\x01idle", {"a"}), record("anim_idle", {}),
      record("anim_idle", {""}),       record("anim_idle", {"a\"b"}), record("anim_idle", {" a"}),
      record("anim_idle", {"a "}),     record("anim_idle", {"/a"}),  record("anim_idle", {"a\tb"}),
  };
  for (const TableRecord& r : refused) {
    std::string text = "x";
    EXPECT_EQ(format_table_text({r}, text), -1) << r.key << " " << r.variants[0];
    EXPECT_TRUE(text.empty());
  }
  TableRecord nine = record("anim_idle", {"a"});
  nine.variant_count = 9;
  std::string text;
  EXPECT_EQ(format_table_text({nine}, text), -1);
  TableRecord unterminated = record("anim_idle", {"a"});
  // Fills the whole array so that no NUL ends the key, which is also why this key is not printed
  // on failure.
  std::fill(std::begin(unterminated.key), std::end(unterminated.key), 'k');
  EXPECT_EQ(format_table_text({unterminated}, text), -1);
  // Bytes from 0x80 and a single slash are fine.
  EXPECT_EQ(format_table_text({record("anim_\xc3\xa9t\xc3\xa9/x", {"\xc3\xa9t\xc3\xa9", "a/b"})}, text), 0);
}

TEST(EncodeTable, ChecksRowsWithTheirMessages) {
  // Put first in the later cases so that they get past the reset row check and reach the one they
  // are about.
  const TableRow reset = {"anim_reset", {"rig.bad"}};
  struct Case {
    std::vector<TableRow> rows;
    std::string message;
  };
  // A reset row without variants counts as no reset row. "..bad" less its suffix is ".", which is
  // no bare name. The last two cases pass the writer and fail on reading back: a line beginning
  // with / is dropped as a comment, and a key with a NUL inside comes back as only "anim_idle".
  const Case cases[] = {
      {{{"anim_idle", {"a"}}, {"anim_reset", {}}},
       "the table has no reset row (a key naming slot 0, as `anim_reset` does): every clip of a table binds to its "
       "clip, and the game cannot load a table without one"},
      {{reset, {std::string(64, 'k'), {"a"}}}, "row key '" + std::string(64, 'k') + "' is too long"},
      {{reset, {"anim_idle", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}}}, "row 'anim_idle' holds over 8 variants"},
      {{reset, {"anim_idle", {std::string(64, 'v')}}}, "row 'anim_idle' names a clip that is too long"},
      {{reset, {"anim_idle", {"../up.bad"}}}, "row 'anim_idle' names '../up.bad', which is not a bare file name"},
      {{reset, {"anim_idle", {"a:b"}}}, "row 'anim_idle' names 'a:b', which is not a bare file name"},
      {{reset, {"anim_idle", {"..bad"}}}, "row 'anim_idle' names '..bad', which is not a bare file name"},
      {{reset, {"short", {"a"}}},
       "the table writer refused a row (a key of five characters or fewer, which names no slot, or not one plain "
       "token, no variants, or a variant it cannot quote)"},
      {{reset, {"anim_idle", {" a"}}},
       "the table writer refused a row (a key of five characters or fewer, which names no slot, or not one plain "
       "token, no variants, or a variant it cannot quote)"},
      {{reset, {"/anim_idle", {"a"}}}, "the table does not read back as written"},
      {{reset, {std::string("anim_idle\0x", 11), {"a"}}},
       std::string("row 'anim_idle\0x' does not read back as written", 47)},
  };
  for (const Case& test : cases) {
    std::string text = "x", message;
    EXPECT_FALSE(encode_table(test.rows, text, message)) << test.message;
    EXPECT_EQ(message, test.message);
    EXPECT_TRUE(text.empty());
  }
  std::string text, message;
  ASSERT_TRUE(encode_table({reset, {"anim_idle", {"idle", ".bad"}}}, text, message)) << message;
  // Names are written as given: "rig.bad" keeps its suffix and "idle" gains none.
  EXPECT_EQ(text, std::string("\r\nanim_reset\t\t\t\t\"rig.bad\"\r\nanim_idle\t\t\t\t\"idle\" \".bad\"\r\n\r\n\r\n") + '\0');
}

TEST(TableNames, ResetRowSuffixAndBareNames) {
  EXPECT_EQ(find_reset_clip_name({}), "");
  EXPECT_EQ(find_reset_clip_name({{"ANIM_RESET", {"a", "rig.BAD"}}}), "rig");
  EXPECT_EQ(find_reset_clip_name({{"anim_reset", {}}}), "");
  EXPECT_EQ(find_reset_clip_name({{"anim_reset1", {"a"}}}), "");
  // The first five bytes of a key do not matter and the rest is compared without regard to case,
  // so "xxxxxReSeT" is a reset row as well. The later reset row wins, and in it the last variant.
  EXPECT_EQ(find_reset_clip_name({{"xxxxxReSeT", {"first"}}, {"anim_idle", {"i"}}, {"anim_reset", {"a", "last"}}}),
            "last");

  EXPECT_EQ(strip_bad_suffix("walk.bad"), "walk");
  EXPECT_EQ(strip_bad_suffix("walk.BaD"), "walk");
  EXPECT_EQ(strip_bad_suffix("x.bad.bad"), "x.bad");
  // A name that is nothing but the suffix stays whole, since stripping it would leave an empty
  // name.
  EXPECT_EQ(strip_bad_suffix(".bad"), ".bad");
  EXPECT_EQ(strip_bad_suffix("walk.bat"), "walk.bat");

  // Three dots are an ordinary name, unlike one or two, which mean folders.
  for (const char* bare : {"walk", ".bad", "...", "a b", "\xc3\xa9t\xc3\xa9", "a.b"}) EXPECT_TRUE(is_bare_file_name(bare)) << bare;
  for (const char* not_bare : {"", ".", "..", "a/b", "a\\b", "c:", "a|b", "a*", "a?", "<a", "a>", "a\"b", "a\tb", "\x1f"})
    EXPECT_FALSE(is_bare_file_name(not_bare)) << not_bare;
}

}  // namespace
}  // namespace t3di::test
