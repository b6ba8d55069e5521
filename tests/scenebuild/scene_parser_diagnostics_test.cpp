// Every diagnostic of the t3d grammar, fed one small scene at a time: the
// exact text, the line it is reported against, and that nothing else is
// reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene_parser_test_support.h"

namespace t3di::test {
namespace {

struct DiagnosticCase {
  std::string body;  // lines after the header, which is line 1
  std::vector<std::string> expected;  // "<line>: <message>"
};

// Mostly used to pass a count limit by exactly one, so that the message falls on the last copy and
// the copies before it are shown to be accepted.
std::string repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

const std::string kStrip = "material m\nlod\npart -1 0 0 0\nstrip 0\n";  // lines 2-5
const std::string kRow = "lod\npanm 0 -1\n";                            // lines 2-3
const std::string kSkinnedStrip = "skinned 1\n" + kStrip;                // lines 2-6

// Adds the file name to the expected entries and ties ok to the list: one message is enough to
// make the parse fail, although parsing goes on past a bad line to collect later ones.
void expect_messages(const std::string& body, const std::vector<std::string>& expected) {
  ParsedScene parsed = parse_body(body);
  std::vector<std::string> want;
  for (const std::string& e : expected) want.push_back("s.t3d:" + e);
  EXPECT_EQ(parsed.messages(), want) << body;
  EXPECT_EQ(parsed.ok, want.empty()) << body;
}

TEST(SceneParserDiagnostics, ModelLevelRecords) {
  // Length limits are probed at their edge: a model name of 16 letters fails and one of 15 passes,
  // and a register name fails at 25. Missing or malformed fields give the record's own usage text,
  // while a surplus field is reported as unexpected and quoted, as with the tenth value of mtrx.
  // After a lod, skinned and uv1 are refused, since they decide which fields a v line carries, but
  // tangents is still accepted. A second t3d line is an unknown record, and texfile passes
  // whatever follows it.
  const std::vector<DiagnosticCase> cases = {
      {"model abcdefghijklmnop\n", {"2: model needs a name of at most 15 characters"}},
      {"model\n", {"2: model needs a name of at most 15 characters"}},
      {"model abcdefghijklmno\n", {}},
      {"model a b\n", {"2: unexpected 'b' after the record"}},
      {"skinned 2\n", {"2: skinned takes 0 or 1"}},
      {"uv1\n", {"2: uv1 takes 0 or 1"}},
      {"tangents x\n", {"2: tangents takes 0 or 1"}},
      {"lod\nskinned 1\nuv1 1\ntangents 1\n",
       {"3: skinned must precede the first lod", "4: uv1 must precede the first lod"}},
      {"register abcdefghijklmnopqrstuvwxy\n", {"2: register needs a name of at most 24 characters"}},
      {"register\n", {"2: register needs a name of at most 24 characters"}},
      {"mtrx 1 0 0 0 1 0 0 0\n", {"2: mtrx needs nine values (a 3x3 rotation, row-major)"}},
      {"mtrx 1 0 0 0 1 0 0 0 x\n", {"2: mtrx needs nine values (a 3x3 rotation, row-major)"}},
      {"mtrx 1 0 0 0 1 0 0 0 1 0\n", {"2: unexpected '0' after the record"}},
      {"bogus 1\nt3d 1\n", {"2: unknown record 'bogus'", "3: unknown record 't3d'"}},
      {"texfile \"anything at all\" 1 2\n", {}},
      {"model \"a\n", {"2: a quoted name has no closing '\"'"}},
      {"model \"a\"b\n", {"2: a quoted name runs into the next field"}},
      {"model a\"b\n", {"2: a '\"' inside a bare field (quote the whole name; a name cannot hold '\"')"}},
  };
  for (const DiagnosticCase& c : cases) expect_messages(c.body, c.expected);
}

TEST(SceneParserDiagnostics, MaterialRecords) {
  const std::string m = "material m\n";  // line 2
  const std::vector<DiagnosticCase> cases = {
      {"material abcdefghijklmnopqrstuvwxyzabcdefg\n",
       {"2: material needs a shader tag of at most 32 characters"}},
      {"texture a\n", {"2: texture needs an open material and a file name"}},
      {m + "texture\n", {"3: texture needs an open material and a file name"}},
      {m + "texture abcdefghijklmnopq\n", {"3: texture name 'abcdefghijklmnopq' exceeds 16 characters"}},
      {m + "texture a 1 2 300\n", {"3: texture's slot, type, flags and frame are bytes"}},
      {m + "texture a 1 2 3 4 5\n", {"3: unexpected '5' after the record"}},
      {m + repeat("texture a\n", 25), {"27: material has more than 24 textures"}},
      {m + "texanim 1 0\n", {"3: texanim needs an open material and frames type time"}},
      {m + "texanim 256 0 0\n", {"3: texanim frames is a byte, type is 0 or 1, and time/register is int16"}},
      {m + "texanim 1 2 0\n", {"3: texanim frames is a byte, type is 0 or 1, and time/register is int16"}},
      {m + "texanim 1 1 0\n", {"3: texanim register 0 is not a declared 'register'"}},
      {"register A\n" + m + "texanim 1 1 0\n", {}},
      {m + "reflect 1 2 3\n", {"3: reflect needs an open material and r g b a (0..255)"}},
      {"reflect 1 2 3 4\n", {"2: reflect needs an open material and r g b a (0..255)"}},
      {"matflags 1\n", {"2: matflags needs an open material and a byte (0..255)"}},
      {m + "glass 256\nemissive\nalphatest -1\n",
       {"3: glass needs an open material and a byte (0..255)", "4: emissive needs an open material and a byte (0..255)",
        "5: alphatest needs an open material and a byte (0..255)"}},
      {m + "rgbgen 1 0 x 1 2 3 4 5 6\n", {"3: rgbgen needs style (a byte) reg rate r g b r g b [phase]"}},
      {m + "rgbgen 256 0 1 1 2 3 4 5 6\n", {"3: rgbgen needs style (a byte) reg rate r g b r g b [phase]"}},
      {m + "rgbgen 1 0 1 1 2 3 4 5\n", {"3: rgbgen's colours are bytes (0..255)"}},
      {m + "rgbgen 1 0 1 1 2 3 4 5 6 p\n", {"3: rgbgen's phase is a number"}},
      {m + "rgbgen 113 3 1 1 2 3 4 5 6\n", {"3: rgbgen register 3 is not a declared 'register'"}},
      {m + "rgbgen 112 3 1 1 2 3 4 5 6 0.5 7\n", {"3: unexpected '7' after the record"}},
      {m + "alphagen 1 0 1 0\n", {"3: alphagen needs style (a byte) reg rate start end [phase]"}},
      {"ugen 1 0 1 0 0\n", {"2: ugen needs style (a byte) reg rate start end [phase]"}},
      {m + "vgen 1 0 1 0 0 x\n", {"3: vgen's phase is a number"}},
      {m + "alphagen 1 0 1 0.5 0\n", {"3: alphagen's start and end are whole int16 values"}},
      {m + "alphagen 1 0 1 0 32768\n", {"3: alphagen's start and end are whole int16 values"}},
      {m + "alphagen 1 0 1 nan 0\n", {"3: alphagen's start and end are whole int16 values"}},
      {m + "alphagen 114 -1 1 0 0\n", {"3: alphagen register -1 is not a declared 'register'"}},
      {m + "ugen 1 0 1 0.5 70000\n", {}},
  };
  for (const DiagnosticCase& c : cases) expect_messages(c.body, c.expected);
}

TEST(SceneParserDiagnostics, LodPartStripRecords) {
  const std::vector<DiagnosticCase> cases = {
      {"lod x\n", {"2: lod's threshold is a whole number"}},
      {"lod 2147483648\n", {"2: lod's threshold is a whole number"}},
      {"lod 0 abcde\n", {"2: lod type is at most four characters"}},
      {"lod 0 abcd x\n", {"2: unexpected 'x' after the record"}},
      {"part -1 0 0 0\n", {"2: part needs an open lod, a parent index and a pivot x y z"}},
      {"lod\npart 256 0 0 0\n", {"3: part parent is -1 or a part index"}},
      {"lod\npart -1 0 0\n", {"3: part needs an open lod, a parent index and a pivot x y z"}},
      {"lod\npart -1 0 0 0 1 2\n", {"3: part's sphere centre needs cx cy cz"}},
      {"lod\nstrip 0\n", {"3: strip needs an open part and a material index"}},
      {"material m\nlod\npart -1 0 0 0\nstrip 0 2\n", {"5: strip's alpha is 0 or 1"}},
      {"lod\npart -1 0 0 0\nstrip 0\n", {"4: strip material index out of range"}},
      {"material m\nlod\npart -1 0 0 0\nlod\nstrip 0\n", {"6: strip needs an open part and a material index"}},
      {"v 0 0 0 0 0 1 0 0\nt 0 1 2\nbones 0\n",
       {"2: 'v' outside a strip", "3: 't' outside a strip", "4: 'bones' outside a strip"}},
      {kStrip + "v 0 0 0 0 0 1 0\n", {"6: v needs px py pz nx ny nz u v"}},
      {kStrip + "v 0 0 0 0 0 1 0 0 0\n", {"6: unexpected '0' after the record"}},
      {"uv1 1\n" + kStrip + "v 0 0 0 0 0 1 0 0 1\n", {"7: with 'uv1 1' a v carries u1 v1 after its u v"}},
      {kSkinnedStrip + "bones 0\nv 0 0 0 0 0 1 0 0 0 0 256 1 0 0\n",
       {"8: a skinned v needs bone slots i0 i1 i2 (bytes) and weights w0 w1 w2 after the uv"}},
      {kSkinnedStrip + "v 0 0 0 0 0 1 0 0 0 0 0 1 0\n",
       {"7: a skinned v needs bone slots i0 i1 i2 (bytes) and weights w0 w1 w2 after the uv"}},
      {kStrip + "bones 0\n", {"6: bones needs a skinned model and must precede the strip's vertices"}},
      {kSkinnedStrip + "v 0 0 0 0 0 1 0 0 0 0 0 1 0 0\nbones 0\n",
       {"8: bones needs a skinned model and must precede the strip's vertices"}},
      {kSkinnedStrip + "bones\nbones 256\nbones 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",
       {"7: bones takes 1 to 16 part indices", "8: bones takes 1 to 16 part indices",
        "9: bones takes 1 to 16 part indices"}},
      {kSkinnedStrip + "bones 0 1 2 3 4 5 6 7\nbones 8 9 10 11 12 13 14 15\nbones 1\n",
       {"9: bones takes 1 to 16 part indices"}},
      {kStrip + repeat("v 0 0 0 0 0 1 0 0\n", 3) + "t 0 1 3\nt 0 1\nt -1 0 1\nt 0 0 1\nt 0 1 2 x\n",
       {"9: t needs three vertices already declared in this strip", "10: t needs three vertices already declared in this strip",
        "11: t needs three vertices already declared in this strip",
        "12: t repeats a vertex (the loader drops such a triangle)", "13: unexpected 'x' after the record"}},
  };
  for (const DiagnosticCase& c : cases) expect_messages(c.body, c.expected);
}

TEST(SceneParserDiagnostics, PartAnimationRecords) {
  // The rows must run 0, 1, 2 without gaps or repeats, so a first row for part 1 and a second row
  // for part 0 both fail, and the message names the part expected. In a track a rate of 0.5 is not
  // a whole number and gives the usage text, while -32769 is whole but outside int16 and gives the
  // range text. Register names are case-sensitive, so FOO is not found when foo is declared. Under
  // style 113 a number is a register index, and '-' there counts as register 0.
  const std::vector<DiagnosticCase> cases = {
      {"panm 0 -1\n", {"2: panm needs an open lod, a part and its parent"}},
      {"lod\npanm 0\n", {"3: panm needs an open lod, a part and its parent"}},
      {"lod\npanm 256 0\n", {"3: panm part is a byte and parent is -1 or a byte"}},
      {"lod\npanm 0 -2\n", {"3: panm part is a byte and parent is -1 or a byte"}},
      {"lod\npanm 1 -1\n", {"3: panm rows go in part order, one per part: this row must transform part 0"}},
      {kRow + "panm 0 -1\n", {"4: panm rows go in part order, one per part: this row must transform part 1"}},
      {"lod\npanm 0 -1 x\n", {"3: panm's flags are a 32-bit word (decimal or 0x)"}},
      {"lod\npanm 0 -1 0x100000000\n", {"3: panm's flags are a 32-bit word (decimal or 0x)"}},
      {"lod\npanm 0 -1 0 256\n", {"3: panm matrix index is a byte"}},
      {"lod\npanm 0 -1 0 0 0\n", {"3: unexpected '0' after the record"}},
      {"track rotx 0 - 0 0 0\n",
       {"2: track needs an open panm and target style register|-|param rate start end [axis]"}},
      {"lod\ntrack rotx 0 - 0 0 0\n",
       {"3: track needs an open panm and target style register|-|param rate start end [axis]"}},
      {kRow + "track rotx 0 - 0 0\n",
       {"4: track needs an open panm and target style register|-|param rate start end [axis]"}},
      {kRow + "track rotx 0 - 0.5 0 0\n",
       {"4: track needs an open panm and target style register|-|param rate start end [axis]"}},
      {kRow + "track spin 0 - 0 0 0\n", {"4: unknown track target 'spin'"}},
      {kRow + "track rotx 256 - 0 0 0\ntrack rotx 0 - 0 0 -32769\n",
       {"4: track style is a byte and rate/start/end are int16 (rotations 1/16384 turn, others 8.8)",
        "5: track style is a byte and rate/start/end are int16 (rotations 1/16384 turn, others 8.8)"}},
      {kRow + "track rotx 0 - 0 0 0 1\ntrack trans 0 - 0 0 0 4\ntrack trans 0 - 0 0 0 y\n",
       {"4: only a trans track takes an axis, 1 (x), 2 (y) or 3 (z)",
        "5: only a trans track takes an axis, 1 (x), 2 (y) or 3 (z)",
        "6: only a trans track takes an axis, 1 (x), 2 (y) or 3 (z)"}},
      {kRow + "track trans 0 - 0 0 0 2 1\n", {"4: unexpected '1' after the record"}},
      {kRow + "track rotx 0 FOO 0 0 0\n", {"4: track register 'FOO' is not declared with 'register'"}},
      {"register foo\n" + kRow + "track rotx 0 FOO 0 0 0\n",
       {"5: track register 'FOO' is not declared with 'register'"}},
      {kRow + "track rotx 0 256 0 0 0\ntrack rotx 0 -5 0 0 0\n",
       {"4: track param is a byte", "5: track param is a byte"}},
      {kRow + "track rotx 113 0 0 0 0\ntrack rotx 113 - 0 0 0\n",
       {"4: track register 0 is not a declared 'register'", "5: track register 0 is not a declared 'register'"}},
  };
  for (const DiagnosticCase& c : cases) expect_messages(c.body, c.expected);
}

TEST(SceneParserDiagnostics, UserPointAndLightRecords) {
  // Kept in one place because two kinds of failure share it: a part that is not a byte, and a
  // record that stops before its phase and colours.
  const std::string usage =
      "light needs part x y z atten_start atten_end style rate phase|reg r g b r g b flags (part and style bytes)";
  // The upper ends of rate and cone angle are exclusive: 256 itself fails, as does a NaN of either
  // sign. Under style 113 the phase field must be a usable register index, so 0.5 and 1000000 are
  // refused for their form and 0 because no register is declared; style 16 has no such rule. Once
  // a field follows the flags the light counts as a spot and needs all four values, so 0 0 1 alone
  // lacks its falloff. In userpoint an oversized part gives the usage text, but a type that is no
  // number has a message of its own.
  const std::vector<DiagnosticCase> cases = {
      {"userpoint a 0 0 0 0 0 1\n", {"2: userpoint needs name x y z dx dy dz part [type]"}},
      {"userpoint a 0 0 0 0 0 1 2147483648\n", {"2: userpoint needs name x y z dx dy dz part [type]"}},
      {"userpoint abcdefghijklmnop 0 0 0 0 0 1 0\n", {"2: user point name 'abcdefghijklmnop' exceeds 15 characters"}},
      {"userpoint a 0 0 0 0 0 1 0 S\n", {"2: userpoint's type is a whole number (71 G, 83 S)"}},
      {"userpoint a 0 0 0 0 0 1 0 83 x\n", {"2: unexpected 'x' after the record"}},
      {"light 256 0 0 0 1 10 16 1 0 1 2 3 4 5 6 0\n", {"2: " + usage}},
      {"light 0 0 0 0 1 10 16 1\n", {"2: " + usage}},
      {"light 0 0 0 0 1 10 16 1 0 1 2 3 4 5 256 0\n", {"2: light's colours are bytes (0..255)"}},
      {"light 0 0 0 0 1 10 16 1 0 1 2 3 4 5 6\n", {"2: light's flags are a byte"}},
      {"light 0 0 0 0 1 10 16 1 0 1 2 3 4 5 6 0 0 0 1\n", {"2: a spot light needs dx dy dz falloff"}},
      {"light 0 0 0 0 1 10 16 256 0 1 2 3 4 5 6 0\nlight 0 0 0 0 1 10 16 nan 0 1 2 3 4 5 6 0\n"
       "light 0 0 0 0 1 10 16 -0.5 0 1 2 3 4 5 6 0\n",
       {"2: light's rate is 0 up to 256 (a u16 of 1/256 steps)", "3: light's rate is 0 up to 256 (a u16 of 1/256 steps)",
        "4: light's rate is 0 up to 256 (a u16 of 1/256 steps)"}},
      {"light 0 0 0 0 1 10 16 1 0 1 2 3 4 5 6 0 0 0 1 256\nlight 0 0 0 0 1 10 16 1 0 1 2 3 4 5 6 0 0 0 1 -nan\n",
       {"2: light's cone half-angle is 0 up to 256 degrees (a byte)",
        "3: light's cone half-angle is 0 up to 256 degrees (a byte)"}},
      {"light 0 0 0 0 1 10 113 1 0.5 1 2 3 4 5 6 0\nlight 0 0 0 0 1 10 113 1 1000000 1 2 3 4 5 6 0\n",
       {"2: a register-driven light's phase field is its register index",
        "3: a register-driven light's phase field is its register index"}},
      {"light 0 0 0 0 1 10 113 1 0 1 2 3 4 5 6 0\n", {"2: light register 0 is not a declared 'register'"}},
      {"light 0 0 0 0 1 10 16 1 0 1 2 3 4 5 6 0 0 0 1 45 x\n", {"2: unexpected 'x' after the record"}},
  };
  for (const DiagnosticCase& c : cases) expect_messages(c.body, c.expected);
}

TEST(SceneParserDiagnostics, CollisionRecords) {
  const std::string s = "cobj 0\n";                        // line 2
  const std::string tri = s + "cv 0 0 0\ncv 1 0 0\ncv 0 1 0\n";  // lines 2-5
  // cvol and cvolume share this text after their keyword, so the expected message must begin with
  // the word that was used in the scene.
  const std::string cvolume_usage = " needs an open cobj, type flags and a box minx miny minz maxx maxy maxz";
  const std::vector<DiagnosticCase> cases = {
      {"cobj\ncobj 2147483648\n", {"2: cobj needs a parent part", "3: cobj needs a parent part"}},
      {"cobj 0 1 2\n", {"2: cobj's offset needs ox oy oz"}},
      {"csphere 0 0 0 1\n", {"2: csphere needs an open cobj and cx cy cz radius [minx miny minz maxx maxy maxz]"}},
      {s + "csphere 0 0 0 -1\ncsphere 0 0 0 nan\n",
       {"3: csphere needs an open cobj and cx cy cz radius [minx miny minz maxx maxy maxz]",
        "4: csphere needs an open cobj and cx cy cz radius [minx miny minz maxx maxy maxz]"}},
      {s + "csphere 0 0 0 1 1 2 3\n", {"3: csphere's bounds need minx miny minz maxx maxy maxz"}},
      {"cv 0 0 0\n", {"2: cv needs an open cobj and x y z"}},
      {s + "cv 0 0\ncv 0 0 128\ncv -128 0 0\ncv 0 nan 0\ncv 0 0 127.99\n",
       {"3: cv needs an open cobj and x y z", "4: a collision vertex lies 128 or more from the origin (8.8 in an int16)",
        "5: a collision vertex lies 128 or more from the origin (8.8 in an int16)",
        "6: a collision vertex lies 128 or more from the origin (8.8 in an int16)"}},
      {"cf 0 1 2\n", {"2: cf needs an open cobj"}},
      {tri + "cf 0 1 3\ncf 0 1\n",
       {"6: cf needs three collision vertices already declared in this cobj",
        "7: cf needs three collision vertices already declared in this cobj"}},
      {tri + "cf 0 1 2 256\ncf 0 1 2 1 -1\n",
       {"6: cf's poly_type is a byte and its flags a 32-bit word (decimal or 0x)",
        "7: cf's poly_type is a byte and its flags a 32-bit word (decimal or 0x)"}},
      {tri + "cf 0 1 2 1 0 1 2\n", {"6: cf's normal needs nx ny nz"}},
      {tri + "cf 0 1 2 1 0 0 0 1 x\n", {"6: unexpected 'x' after the record"}},
      {"cvol 1 0 0 0 0 1 1 1\n", {"2: cvol" + cvolume_usage}},
      {s + "cvolume 1 0 0 0 0 1 1\n", {"3: cvolume" + cvolume_usage}},
      {"cp 1 0 0 0\n", {"2: cp needs an open cvolume and nx ny nz d [flags]"}},
      {s + "cvolume 1 0 0 0 0 1 1 1\ncp 1 0 0\ncp 1 0 0 0 40000\n",
       {"4: cp needs an open cvolume and nx ny nz d [flags]", "5: cp's flags are an int16"}},
      {"cvmesh 1 0\n", {"2: cvmesh needs an open cobj and type flags [label]"}},
      {s + "cvmesh 1\n", {"3: cvmesh needs an open cobj and type flags [label]"}},
      {"vv 0 0 0\nvf 0 1 2\n", {"2: 'vv' outside a cvmesh volume", "3: 'vf' outside a cvmesh volume"}},
      {s + "cvmesh 1 0 box\nvv 0 0\nvv 0 0 0\nvv 1 0 0\nvf 0 1 2\n",
       {"4: vv needs x y z", "7: vf needs three vertices already declared in this cvmesh",
        "3: cvmesh: a volume needs at least 4 vertices and a triangle"}},
      {s + "cvmesh 1 0\nvv 0 0 0\nvv 1 0 0\nvv 0 1 0\nvv 0 0 1\nmodel m\n",
       {"3: cvmesh: a volume needs at least 4 vertices and a triangle"}},
      {"cxlt 1 2\ncxlt 1 2 x\ncxlt 1 2 3 4\n",
       {"2: cxlt needs x y z (or nothing: an empty table)", "3: cxlt needs x y z (or nothing: an empty table)",
        "4: unexpected '4' after the record"}},
  };
  for (const DiagnosticCase& c : cases) expect_messages(c.body, c.expected);
}

TEST(SceneParserDiagnostics, OcclusionRecords) {
  const std::string occ = "occ 0 0 0\n";  // line 2
  const std::string tri = occ + "ov 0 0 0\nov 1 0 0\nov 0 1 0\n";  // lines 2-5
  const std::vector<DiagnosticCase> cases = {
      {"occ 1 2\nocc 1 2 256\n",
       {"2: occ needs type section connecting (bytes)", "3: occ needs type section connecting (bytes)"}},
      {"ov 0 0 0\nop 0 0 1 0\nof 0 1 2\n",
       {"2: 'ov' outside an occ record", "3: 'op' outside an occ record", "4: 'of' outside an occ record"}},
      {occ + "ov 0 0\nop 0 0 1\n", {"3: ov needs x y z", "4: op needs nx ny nz d"}},
      {occ + repeat("ov 0 0 0\n", 129),
       {"131: an occlusion record holds at most 128 vertices (7-bit edge words)"}},
      {occ + repeat("op 0 0 1 0\n", 33),
       {"35: an occlusion record holds at most 32 planes (the runtime's 32-bit clip mask)"}},
      {tri + "of 0 1 3\nof 0 1 2 32\nof 0 1 2 x\n",
       {"6: of needs three vertices already declared in this occ record", "7: of's plane is an index 0..31",
        "8: of's plane is an index 0..31"}},
      // Closing checks carry the line of the occ record, raised when it ends.
      {tri + "of 0 1 2 0\nof 0 2 1 0\nmodel m\nbogus\n",
       {"2: occ: give every face a plane index with explicit 'op' planes, or none without", "9: unknown record 'bogus'"}},
      {tri + "op 0 0 1 0\nof 0 1 2 0\nof 0 2 1\n",
       {"2: occ: give every face a plane index with explicit 'op' planes, or none without"}},
      {tri + "op 0 0 1 0\nof 0 1 2 1\n", {"2: occ: a face names a plane the record lacks"}},
  };
  for (const DiagnosticCase& c : cases) expect_messages(c.body, c.expected);
}

TEST(SceneParserDiagnostics, HeaderAndEmptyScene) {
  // Here the text is a whole file and the expected entries carry the file name themselves, because
  // some messages have no line to name.
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", {"s.t3d: empty scene"}},
      {"# only a comment\n\n   \n\t# another\n", {"s.t3d: empty scene"}},
      {"t3d 2\nbogus\n", {"s.t3d:1: expected the header line 't3d 1'"}},
      {"\n# c\nt3d 1 x\nbogus\n", {"s.t3d:3: expected the header line 't3d 1'"}},
      {"t3d\n", {"s.t3d:1: expected the header line 't3d 1'"}},
      {"model m\nt3d 1\n", {"s.t3d:1: expected the header line 't3d 1'"}},
      {"texfile a.tga\nt3d 1\nmodel m\n", {}},
      {"t3d 0x1\r\nmodel m\r\n", {}},
      {"\xEF\xBB\xBFt3d 1\nmodel m\n", {}},
      {"t3d 1\n\xEF\xBB\xBFmodel m\n", {"s.t3d:2: unknown record '\xEF\xBB\xBFmodel'"}},
      {"t3d \"1\n", {"s.t3d:1: a quoted name has no closing '\"'", "s.t3d: empty scene"}},
  };
  for (const Case& c : cases) {
    ParsedScene parsed = parse_t3d(c.text);
    EXPECT_EQ(parsed.messages(), c.expected) << c.text;
  }
}

TEST(SceneParserDiagnostics, MessagesKeepLineOrder) {
  ParsedScene parsed = parse_body("model m\nbogus\nlod\nlod\nlod\nlod x\n");
  EXPECT_EQ(parsed.messages(),
            (std::vector<std::string>{"s.t3d:3: unknown record 'bogus'", "s.t3d:7: lod's threshold is a whole number"}));
}

TEST(SceneParserDiagnostics, BadHeaderEndsTheParseWithoutNotes) {
  // Behind a good header an unknown shader and an unknown register would each print a note. Here
  // neither record is reached, so the notes stay empty and no material is stored.
  ParsedScene parsed = parse_t3d("t3d 2\nmaterial NOT_A_SHADER\nregister NOT_A_REGISTER\nbogus\n");
  EXPECT_EQ(parsed.messages(), std::vector<std::string>{"s.t3d:1: expected the header line 't3d 1'"});
  EXPECT_EQ(parsed.notes, "");
  EXPECT_TRUE(parsed.scene.materials.empty());
}

}  // namespace
}  // namespace t3di::test
