/*
 * Checks how a text record is cut into fields and read as typed values. cut_comment feeds
 * split_fields, whose FieldLine carries the fields, a cursor that the typed reads move forward,
 * and the policy for non-finite reals. The one-pass readers may refuse a line, so the lines they
 * take are compared with the general reading. Numbers are held to what strtoll and strtod give,
 * reals by their bits, over fixed cases and random ones from fixed seeds. The last test covers the
 * prefix that diagnostics put before a message.
 */
#include "text/record_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>

#include "text/diagnostics.h"
#include "text/number_format.h"

namespace t3di::test {
namespace {

using Fields = std::vector<std::string>;

// Cuts the comment before splitting, the order the general reading needs: a quote mark inside a
// comment would otherwise be reported as a quote error.
FieldLine split_line(std::string_view text, NonFinitePolicy policy = NonFinitePolicy::accept) {
  return split_fields(cut_comment(text), policy);
}

// One field on its own, ready for a typed read.
FieldLine one_field(const std::string& field, NonFinitePolicy policy = NonFinitePolicy::accept) {
  // The cursor keeps its default of 1, which is already past the keyword, so the first typed read
  // takes the field under test. Building the fields by hand also lets a test pass text that
  // splitting could not deliver as a bare field, such as one with leading spaces.
  FieldLine line;
  line.fields = {"k", field};
  line.non_finite = policy;
  return line;
}

TEST(CutComment, CutsOnlyAtAHashThatStartsAWordOutsideQuotes) {
  struct Case {
    const char* line;
    const char* kept;
  };
  // The blanks before a cut hash stay in the kept text, since splitting drops them anyway. A quote
  // that is never closed shields the rest of the line, so the hash in the "open #x" case is kept
  // and the missing quote is left for split_fields to report.
  const Case cases[] = {
      {"v 1 2 3 # a note", "v 1 2 3 "},
      {"# only a comment", ""},
      {"name#1 x", "name#1 x"},
      {"t \"#not\" # cut", "t \"#not\" "},
      {"t \"a #b\" c", "t \"a #b\" c"},
      {"a\t#tab", "a\t"},
      {"a\v#vt", "a\v#vt"},  // only a space or a tab before it starts a comment
      {"t \"open #x", "t \"open #x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_comment(c.line), c.kept) << c.line;
}

TEST(SplitFields, SplitsOnTheFiveSeparatorsAndReadsQuotedNames) {
  struct Case {
    std::string text;
    Fields fields;
  };
  // An empty quoted name still counts as a field, while a run of separators makes none: the name
  // line with "" gives three fields, and a line of blanks gives an empty list.
  const Case cases[] = {
      {"texture 0 \"my file.tga\"", {"texture", "0", "my file.tga"}},
      {"name \"\" x", {"name", "", "x"}},
      {"a\tb\vc\fd\re  f", {"a", "b", "c", "d", "e", "f"}},
      {"v 1 2 3\r", {"v", "1", "2", "3"}},  // CR LF line ends
      {"   \t ", {}},
      {"", {}},
      {"q \"#x\"", {"q", "#x"}},
      {"u \xc3\xa9t\xc3\xa9", {"u", "\xc3\xa9t\xc3\xa9"}},
      {"lf a\nb", {"lf", "a\nb"}},  // line feed is not a separator
      {"\"a b\"\t\"c\"", {"a b", "c"}},
  };
  for (const Case& c : cases) {
    FieldLine line = split_fields(c.text, NonFinitePolicy::reject);
    EXPECT_EQ(line.fields, c.fields) << c.text;
    EXPECT_EQ(line.error, "") << c.text;
    // The cursor starts at 1 even when there are no fields at all, so code that reads the keyword
    // must check that the list is not empty first.
    EXPECT_EQ(line.cursor, 1u);
    EXPECT_EQ(line.non_finite, NonFinitePolicy::reject);
  }
}

TEST(SplitFields, ReportsQuoteErrorsAndKeepsTheFieldsBefore) {
  struct Case {
    std::string text;
    Fields fields;
    const char* error;
  };
  // The field in error is not stored, not even in part, and splitting stops there: for the case
  // with a"b" only the keyword remains, and the c after it is lost. A closing quote has to be
  // followed by a separator or the end of the line.
  const Case cases[] = {
      {"name \"open", {"name"}, "a quoted name has no closing '\"'"},
      {"name \"", {"name"}, "a quoted name has no closing '\"'"},
      {"name \"a\"b c", {"name"}, "a quoted name runs into the next field"},
      {"name a\"b\" c", {"name"}, "a '\"' inside a bare field (quote the whole name; a name cannot hold '\"')"},
      {"x y\"", {"x"}, "a '\"' inside a bare field (quote the whole name; a name cannot hold '\"')"},
  };
  for (const Case& c : cases) {
    FieldLine line = split_fields(c.text, NonFinitePolicy::accept);
    EXPECT_EQ(line.fields, c.fields) << c.text;
    EXPECT_EQ(line.error, c.error) << c.text;
  }
}

TEST(SplitFields, ReusedLineStartsAfresh) {
  FieldLine line;
  // Dirties the line in turn with an error, a moved cursor, more fields than the last text has,
  // and another policy. A reused line that kept any of these would hand the next record stale
  // fields, such as z and w after p and q.
  split_fields_into(line, "a \"b", NonFinitePolicy::reject);
  ASSERT_FALSE(line.error.empty());
  line.cursor = 5;
  split_fields_into(line, "x y z w", NonFinitePolicy::accept);
  split_fields_into(line, "p q", NonFinitePolicy::accept);
  EXPECT_EQ(line.fields, (Fields{"p", "q"}));
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.cursor, 1u);
  EXPECT_EQ(line.non_finite, NonFinitePolicy::accept);
}

TEST(ReadInt, TakesDecimalAndHexWholeAndWithinSixtyFourBits) {
  struct Case {
    const char* field;
    bool ok;
    int64_t value;
  };
  // The range is not symmetric: 9223372036854775808 fails, yet the same digits with a minus sign
  // give INT64_MIN, so a reader cannot simply parse the digits as a positive int64_t and negate
  // them. A leading zero does not mean octal (010 is 10), and the sign comes before the 0x prefix,
  // not after it.
  const Case cases[] = {
      {"+7", true, 7},
      {"-7", true, -7},
      {"0x1F", true, 31},
      {"-0X10", true, -16},
      {"+0x10", true, 16},
      {"010", true, 10},
      {"-0", true, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"0x7fffffffffffffff", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"0x8000000000000000", false, 0},
      {"0x", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"12abc", false, 0},
      {"1.0", false, 0},
      {"0x-5", false, 0},
      {"+-5", false, 0},
      {"0xg", false, 0},
  };
  for (const Case& c : cases) {
    FieldLine line = one_field(c.field);
    // A start value that no case expects, so that a failed read which stored something, even 0,
    // would show.
    int64_t value = 12345;
    EXPECT_EQ(read_int(line, value), c.ok) << c.field;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.field;
      EXPECT_EQ(line.cursor, 2u);
    } else {
      EXPECT_EQ(value, 12345) << c.field;
      // A failed read leaves the cursor on the field, so a caller can still try to read it as
      // another type or name it in a message.
      EXPECT_EQ(line.cursor, 1u) << c.field;
    }
  }
}

TEST(ReadInt, AgreesWithStrtollOnDecimalSpellings) {
  // Decimal fields take a fast path; it must match the C library exactly.
  const char* fields[] = {"0", "00012", "-00012", "123456789012345678", "-9223372036854775807",
                          "99999999999999999999", "-"};
  for (const char* field : fields) {
    FieldLine line = one_field(field);
    int64_t value = 0;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier field would make a good one look out of range.
    errno = 0;
    char* stop = nullptr;
    long long expected = std::strtoll(field, &stop, 10);
    // A field counts as read only when some digits were consumed, nothing is left over and the
    // value fitted. For the lone minus sign strtoll leaves stop at the start, and for the twenty
    // nines it consumes all of them but sets ERANGE.
    bool expected_ok = *field != '\0' && *stop == '\0' && stop != field && errno != ERANGE;
    EXPECT_EQ(read_int(line, value), expected_ok) << field;
    if (expected_ok) {
      EXPECT_EQ(value, expected) << field;
    }
  }
}

TEST(ReadIntIn, ChecksBothBoundsAfterAdvancing) {
  struct Case {
    const char* field;
    bool ok;
    int64_t value;
  };
  // A false return has two meanings here. For 256 the integer was read, so the value is stored and
  // the cursor is at 2, and only the bound failed. For x below nothing was read, and the cursor
  // stays at 1.
  const Case cases[] = {{"0xff", true, 255}, {"0", true, 0}, {"256", false, 256}, {"-1", false, -1}};
  for (const Case& c : cases) {
    FieldLine line = one_field(c.field);
    int64_t value = 0;
    EXPECT_EQ(read_int_in(line, 0, 255, value), c.ok) << c.field;
    EXPECT_EQ(value, c.value) << c.field;
    EXPECT_EQ(line.cursor, 2u) << c.field;  // past the field even when out of range
  }
  FieldLine bad = one_field("x");
  int64_t value = 0;
  EXPECT_FALSE(read_int_in(bad, 0, 255, value));
  EXPECT_EQ(bad.cursor, 1u);
}

TEST(ReadText, TakesAnyFieldAndStopsAtTheEnd) {
  FieldLine line = split_line("name \"\" b");
  // Starts with other text, so that reading the empty quoted field is seen to overwrite it. After
  // the last field a further read fails and leaves both the text and the cursor as they were.
  std::string text = "old";
  EXPECT_TRUE(read_text(line, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(has_more(line));
  EXPECT_TRUE(read_text(line, text));
  EXPECT_EQ(text, "b");
  EXPECT_FALSE(has_more(line));
  EXPECT_FALSE(read_text(line, text));
  EXPECT_EQ(text, "b");
  EXPECT_EQ(line.cursor, 3u);

  // An empty quoted field is not a number.
  FieldLine empty = split_line("n \"\"");
  int64_t i = 0;
  double d = 0;
  EXPECT_FALSE(read_int(empty, i));
  EXPECT_FALSE(read_real(empty, d));
}

// Compares reals by their bits because == cannot: it holds 0.0 and -0.0 equal, and a NaN unequal
// to itself.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

TEST(ReadReal, FollowsTheNonFinitePolicy) {
  struct Case {
    const char* field;
    bool accepted;  // under accept
    bool rejected_ok;  // under reject
    uint64_t value_bits;
  };
  const double inf = INFINITY;
  // The policy looks at the value and not at the spelling: 1e999 is written as an ordinary number,
  // but it overflows to infinity and so fails under reject. 1e-400 goes the other way, becomes a
  // finite zero and passes under both.
  const Case cases[] = {
      {"1.5", true, true, bits(1.5)},
      {"-0", true, true, bits(-0.0)},
      {"+2", true, true, bits(2.0)},
      {"0x1p-2", true, true, bits(0.25)},
      {".5", true, true, bits(0.5)},
      {"1e-400", true, true, bits(0.0)},  // underflow reads as zero, like strtod
      {"nan", true, false, 0x7FF8000000000000ull},
      {"-nan", true, false, 0xFFF8000000000000ull},
      {"inf", true, false, bits(inf)},
      {"-Infinity", true, false, bits(-inf)},
      {"1e999", true, false, bits(inf)},
      {"", false, false, 0},
      {"1.5x", false, false, 0},
      {"1e", false, false, 0},
      {".", false, false, 0},
      {"- 1", false, false, 0},
  };
  for (const Case& c : cases) {
    FieldLine accept = one_field(c.field, NonFinitePolicy::accept);
    double value = 7;
    EXPECT_EQ(read_real(accept, value), c.accepted) << c.field;
    EXPECT_EQ(accept.cursor, c.accepted ? 2u : 1u) << c.field;
    if (c.accepted) {
      EXPECT_EQ(bits(value), c.value_bits) << c.field;
    }

    FieldLine reject = one_field(c.field, NonFinitePolicy::reject);
    value = 7;
    EXPECT_EQ(read_real(reject, value), c.rejected_ok) << c.field;
    EXPECT_EQ(reject.cursor, c.rejected_ok ? 2u : 1u) << c.field;
    // Under reject the number is parsed before its value is refused, so this checks that the
    // refused value does not leak into the output and that 7 is still there.
    if (!c.rejected_ok) {
      EXPECT_EQ(value, 7) << c.field;
    }
  }
}

TEST(ReadReal, NanSignSurvivesTheRoundTripThroughText) {
  for (const char* text : {"nan", "-nan"}) {
    FieldLine line = one_field(text);
    double value = 0;
    ASSERT_TRUE(read_real(line, value));
    EXPECT_EQ(format_double(value), text);
    // The sign must also survive the narrowing to float, since both the double and the float
    // writer print it.
    EXPECT_EQ(format_float(static_cast<float>(value)), text);
  }
  FieldLine inf = one_field("inf");
  double value = 0;
  ASSERT_TRUE(read_real(inf, value));
  EXPECT_EQ(format_double(value), "inf");
}

TEST(ReadReal, AgreesBitForBitWithStrtod) {
  // Plain decimal fields take std::from_chars; every other spelling goes to
  // strtod. Both must give strtod's bits for whatever the writers produce.
  std::mt19937_64 random(42);
  // These lie where readings tend to part: the smallest subnormal, a value just below the smallest
  // normal double, the two neighbours on either side of overflow to infinity, a digit run longer
  // than a double holds, and spellings std::from_chars does not take as strtod does, such as the
  // hexadecimal one and the one with leading spaces.
  std::vector<std::string> fields = {"0.1", "1e-7", "4.9406564584124654e-324", "2.2250738585072011e-308",
                                     "1.7976931348623157e308", "1.7976931348623159e308", "123456789012345678901234567890",
                                     "0.30000000000000004", "-.0", "1E5", "1e+05", "0X1.8P1", "INF", "NaN(1)", "  3"};
  for (int i = 0; i < 20000; ++i) {
    double x = std::bit_cast<double>(random());
    if (!std::isfinite(x)) continue;
    fields.push_back(format_double(x));
    fields.push_back(format_float(static_cast<float>(x)));
    fields.push_back(format_real(x, "%.5e"));
  }
  for (const std::string& field : fields) {
    char* stop = nullptr;
    double expected = std::strtod(field.c_str(), &stop);
    // For an empty string strtod stops at the terminator without having read anything, which the
    // second test alone would take for success.
    bool expected_ok = !field.empty() && *stop == '\0';
    FieldLine line = one_field(field);
    double value = 0;
    ASSERT_EQ(read_real(line, value), expected_ok) << field;
    // A NaN is only required to be accepted, because the bits that strtod gives for a spelling
    // such as NaN(1) depend on the C library.
    if (expected_ok && !std::isnan(expected)) {
      ASSERT_EQ(bits(value), bits(expected)) << field;
    }
  }
}

TEST(ReadReals, StopsAtTheFailingFieldWithTheEarlierValuesStored) {
  FieldLine line = split_line("v 1 2 x 4");
  double values[4] = {0, 0, 0, 0};
  EXPECT_FALSE(read_reals(line, 4, values));
  // The cursor rests on x, field 3, so a caller can tell which field failed. The values 1 and 2
  // are already in the output by then, so the output is meaningful only as far as the cursor got.
  EXPECT_EQ(line.cursor, 3u);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);

  FieldLine whole = split_line("v 1 2 3");
  EXPECT_TRUE(read_reals(whole, 3, values));
  EXPECT_EQ(values[2], 3);
  EXPECT_FALSE(has_more(whole));

  FieldLine short_line = split_line("v 1");
  EXPECT_FALSE(read_reals(short_line, 2, values));
  EXPECT_EQ(short_line.cursor, 2u);
}

// The general reading of a "keyword and n reals" line: split, the keyword,
// n reals under the policy, nothing after.
bool read_by_splitting(std::string_view text, const char* keyword, size_t n, double* out, NonFinitePolicy policy) {
  FieldLine line = split_line(text, policy);
  // The order matters: an empty line has no fields[0] to compare, and has_more tells of a stray
  // field only once read_reals has moved the cursor past the n reals.
  return line.error.empty() && !line.fields.empty() && line.fields[0] == keyword && read_reals(line, n, out) &&
         !has_more(line);
}

TEST(ReadPlainRecord, TakesOnlyLinesTheGeneralWayReadsAlikeAndAgreesOnThem) {
  struct Case {
    const char* text;
    bool quick;  // the quick way takes it
  };
  const Case cases[] = {
      {"k 0 0 0 1", true},
      {" \tk -0.5 .25 1e-3 -7.5E+2\r", true},
      {"k 1 2 3 4 ", true},
      {"k 0.1 0.2 0.30000001 0.999999999999", true},
      {"k 1 2 3", false},                 // too few
      {"k 1 2 3 4 5", false},             // a duration or a stray field
      {"k 1 2 3 4 # comment", false},     // taken the general way
      {"k 1 2 3 4#x", false},
      {"k +1 2 3 4", false},              // a plus sign goes to strtod
      {"k 0x1p3 2 3 4", false},           // a hexadecimal real
      {"k nan 2 3 4", false},
      {"k -nan 2 3 4", false},
      {"k inf 2 3 4", false},
      {"k 1e999 2 3 4", false},           // overflows
      {"k 1e-999 2 3 4", false},          // underflows
      {"k \"1\" 2 3 4", false},
      {"k 1\" 2 3 4", false},
      {"k 1. 2 3 4", true},
      {"k . 2 3 4", false},
      {"k - 2 3 4", false},
      {"kk 1 2 3 4", false},
      {"k1 2 3 4", false},
      {"v 1 2 3 4", false},
      {"k", false},
      {"", false},
  };
  for (const Case& c : cases) {
    for (NonFinitePolicy policy : {NonFinitePolicy::accept, NonFinitePolicy::reject}) {
      double quick[4] = {}, general[4] = {};
      // read_plain_record takes no policy, so a line it accepts must read alike under accept and
      // reject. That is why it has to refuse nan, inf and 1e999 and leave them to the general
      // reading. A refusal is no error in the line, it only means that the slower way decides.
      const bool taken = read_plain_record(c.text, "k", 4, quick);
      EXPECT_EQ(taken, c.quick) << c.text;
      if (!taken) continue;
      ASSERT_TRUE(read_by_splitting(c.text, "k", 4, general, policy)) << c.text;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(std::bit_cast<uint64_t>(quick[i]), std::bit_cast<uint64_t>(general[i]));
    }
  }
  // Random reals as the tool writes them, and as people type them.
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    // The four fields are a double in 17 digits, the same value narrowed to float in 9 digits, a
    // whole number from -1000 to 999, and a fixed 0.5. Narrowing a large double can give inf,
    // which the general reading accepts and the quick one refuses.
    const std::string line = "k " + format_real(value, "%.17g") + " " + format_real(static_cast<float>(value), "%.9g") +
                             " " + std::to_string(static_cast<int>(random() % 2000) - 1000) + " 0.5";
    double quick[4] = {}, general[4] = {};
    ASSERT_TRUE(read_by_splitting(line, "k", 4, general, NonFinitePolicy::accept)) << line;
    if (!read_plain_record(line, "k", 4, quick)) continue;  // e.g. beyond the float range
    for (int j = 0; j < 4; ++j) ASSERT_EQ(std::bit_cast<uint64_t>(quick[j]), std::bit_cast<uint64_t>(general[j])) << line;
  }
}

// A number as people and programs write it, or nearly: signs, leading zeros,
// long and short digit runs, points, exponents of every size, and now and
// then a stray byte.
std::string random_number_text(std::mt19937_64& random) {
  auto pick = [&](uint64_t n) { return random() % n; };
  auto digits = [&](uint64_t most) {
    std::string out;
    const uint64_t count = pick(most + 1);
    // Zeros come up more often than other digits, about one time in three, which gives runs of
    // leading and trailing zeros. The count may be 0, so a number can lack its whole part, its
    // fraction or its exponent digits.
    for (uint64_t i = 0; i < count; ++i) out += static_cast<char>('0' + (pick(4) == 0 ? 0 : pick(10)));
    return out;
  };
  std::string s;
  const uint64_t sign = pick(8);
  if (sign == 0) s += '+';
  if (sign <= 3) s += '-';
  // One run in three may reach 22 digits, more than a 64-bit integer can hold, so a reader that
  // gathers digits in an integer is pushed past its limit.
  s += digits(pick(3) == 0 ? 22 : 9);
  if (pick(3) != 0) s += '.' + digits(pick(3) == 0 ? 22 : 10);
  if (pick(3) == 0) {
    s += pick(2) == 0 ? 'e' : 'E';
    const uint64_t exponent_sign = pick(3);
    if (exponent_sign == 1) s += '-';
    if (exponent_sign == 2) s += '+';
    s += digits(pick(4) == 0 ? 6 : 2);
  }
  // The position runs from 0 to the length, so the stray byte may land before the first character
  // or after the last. This also makes an empty text possible to insert into.
  if (pick(40) == 0) s.insert(pick(s.size() + 1), 1, "x.e-+0"[pick(6)]);
  return s;
}

// The quick reading of plain reals against the C library's own reading of
// the same text: the quick way takes exactly the fields std::from_chars
// takes whole (after an optional minus sign, a digit or a point), and every
// value, there and in read_real, has the bits strtod gives.
TEST(ReadPlainRecord, ReadsEveryNumberFormAsTheCLibraryDoes) {
  std::mt19937_64 random(17);
  int quick_taken = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string s = random_number_text(random);
    char* stop = nullptr;
    const double strtod_value = s.empty() ? 0 : std::strtod(s.c_str(), &stop);
    // For an empty text strtod is not called and stop stays null, so emptiness is tested first.
    // Comparing with the end of the string shows that the whole text was used.
    const bool strtod_whole = !s.empty() && stop == s.data() + s.size();

    FieldLine field = one_field(s);
    double general = 0;
    ASSERT_EQ(read_real(field, general), strtod_whole) << s;
    if (strtod_whole) {
      ASSERT_EQ(std::bit_cast<uint64_t>(general), std::bit_cast<uint64_t>(strtod_value)) << s;
    }

    const size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
    const bool plain_start = s.size() > sign && (std::isdigit(static_cast<unsigned char>(s[sign])) || s[sign] == '.');
    double from_chars_value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), from_chars_value);
    // This is stricter than strtod. For 0x1 std::from_chars reads the 0 and stops at the x, so the
    // quick way must refuse it, although strtod reads it whole. A value out of range sets ec and
    // is refused as well.
    const bool expected = plain_start && ec == std::errc() && end == s.data() + s.size();
    double quick[2] = {};
    // An empty text leaves only one field after the keyword, so the line is one short and refused,
    // as expected says. The 1 at the end shows that reading goes on at the right place after the
    // number.
    const std::string line = "k " + s + " 1";
    ASSERT_EQ(read_plain_record(line, "k", 2, quick), expected) << s;
    if (!expected) continue;
    ++quick_taken;
    ASSERT_EQ(std::bit_cast<uint64_t>(quick[0]), std::bit_cast<uint64_t>(strtod_value)) << s;
    ASSERT_EQ(quick[1], 1.0);
  }
  // The comparisons above are skipped for refused lines, so the test could pass with hardly any
  // made. This asks that more than half of the 200000 texts took the quick way.
  EXPECT_GT(quick_taken, 100000);
}

// Mixed reals and counts read in one pass, against the general reading.
TEST(ReadPlainFields, ReadsRealsAndCountsAsTheTypedReadsDo) {
  const struct {
    const char* text;
    bool quick;
  } cases[] = {
      {"v 1.5 2 0 255 -0.25", true},
      {"v\t-.5  1e-3 007 300 1.\r", true},  // tabs, leading zeros, a carriage return
      {"v 1 2 3 4 5\\", false},             // a backslash is no separator
      {"v 1 2 3 4 5 6", false},             // a field too many
      {"v 1 2 3 4", false},                 // one too few
      {"v 1 2 -3 4 5", false},              // a count with a sign
      {"v 1 2 3.0 4 5", false},             // a count with a point
      {"v 1 2 0x3 4 5", false},
      {"v 1 2 3 4 +5", false},              // a real with a plus sign
      {"v 1 2 3 4 nan", false},
      {"v 1 2 3 4 5 # c", false},
  };
  for (const auto& c : cases) {
    double reals[3] = {};
    uint32_t counts[2] = {};
    // Each letter of the pattern stands for one field, r for a real and c for a count, and the two
    // arrays fill independently. The first case puts 1.5, 2 and -0.25 in reals, and 0 and 255 in
    // counts.
    ASSERT_EQ(read_plain_fields(c.text, "v", "rrccr", reals, counts), c.quick) << c.text;
    if (!c.quick) continue;
    FieldLine line = split_line(c.text);
    double r[3] = {};
    int64_t n[2] = {};
    // The typed reads share one cursor, so they must follow the order of the pattern: two reals,
    // two counts, then the last real.
    ASSERT_TRUE(read_reals(line, 2, r) && read_int(line, n[0]) && read_int(line, n[1]) && read_real(line, r[2]));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::bit_cast<uint64_t>(reals[i]), std::bit_cast<uint64_t>(r[i])) << c.text;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(counts[i], n[i]) << c.text;
  }
}

TEST(ReadPlainCounts, TakesOnlyDigitFieldsThatReadIntReadsAlike) {
  const struct {
    const char* text;
    bool quick;
  } cases[] = {
      {"t 0 1 2", true},         {" t\t007 65535 999999999 ", true}, {"t 1 2", false},
      {"t 1 2 3 4", false},      {"t -1 2 3", false},                 {"t +1 2 3", false},
      {"t 0x1 2 3", false},      {"t 1.0 2 3", false},                {"t 1000000000 2 3", false},
      {"t 1 2 3 # c", false},    {"t 1 2 3x", false},                 {"tt 1 2 3", false},
  };
  for (const auto& c : cases) {
    uint32_t quick[3] = {};
    EXPECT_EQ(read_plain_counts(c.text, "t", 3, quick), c.quick) << c.text;
    if (!c.quick) continue;
    FieldLine line = split_line(c.text);
    // Runs through the values in field order, since read_int moves the cursor on by one field at a
    // time.
    for (uint32_t value : quick) {
      int64_t general = 0;
      ASSERT_TRUE(read_int(line, general)) << c.text;
      EXPECT_EQ(value, general) << c.text;
    }
  }
}

TEST(Diagnostics, NamesFileAndLine) {
  Diagnostics diagnostics;
  diagnostics.file_name = "dir/a b.t3d";
  // The line number is printed as given, with no check of its range: -3 appears as it is.
  // report_file leaves the number out together with its colon.
  report(diagnostics, 12, "bad record");
  report(diagnostics, -3, "odd");
  report_file(diagnostics, "no lod");
  EXPECT_EQ(diagnostics.messages,
            (Fields{"dir/a b.t3d:12: bad record", "dir/a b.t3d:-3: odd", "dir/a b.t3d: no lod"}));
}

}  // namespace
}  // namespace t3di::test
