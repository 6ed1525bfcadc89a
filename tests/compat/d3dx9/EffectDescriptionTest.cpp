// The effect-description parser: what it accepts and how it reports what it refuses.

#include "compat/d3dx9/EffectDescription.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using plat::d3dx9::EffectAnnotation;
using plat::d3dx9::EffectDescription;
using plat::d3dx9::ParseEffectDescription;

// A reader that refuses whatever name it is asked for, for texts that stand alone. An include that
// does get as far as the reader ends the parse as a file that can not be opened.
bool NoIncludes(const std::string&, std::string*) { return false; }

TEST(EffectDescriptionTest, ReadsTechniquesAnnotationsAndPassStates) {
  // One text carries much of what the parser has to tolerate: a comment before the version line,
  // "\r\n" beside "\n", an empty line, indented statements and a comment after a statement.
  const std::string text =
      "# the default material\r\n"
      "effect 1\n"
      "\n"
      "technique level_sm20 program=skinned_phong\n"
      "  annotation num_lights int 4\n"
      "  annotation label string \"two words\"\n"
      "technique level_0 program=beam passes=2   # comment after a statement\n"
      "  pass 1 AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=one CullMode=NONE "
      "StencilPass=replace AlphaRef=0x7f\n";
  EffectDescription description;
  std::string error;
  ASSERT_TRUE(ParseEffectDescription(text, NoIncludes, &description, &error)) << error;
  ASSERT_EQ(description.techniques.size(), 2u);
  const auto& first = description.techniques[0];
  EXPECT_EQ(first.name, "level_sm20");
  EXPECT_EQ(first.program, "skinned_phong");
  // The statement has no passes setting, so this is the default.
  EXPECT_EQ(first.passes, 1u);
  ASSERT_EQ(first.annotations.size(), 2u);
  EXPECT_EQ(first.annotations[0].kind, EffectAnnotation::Kind::Int);
  // Int and bool annotations are both read back through number, compared here as a floating-point
  // value; string annotations are read back through text, without their quotes.
  EXPECT_EQ(first.annotations[0].number, 4.0);
  EXPECT_EQ(first.annotations[1].text, "two words");
  const auto& second = description.techniques[1];
  EXPECT_EQ(second.passes, 2u);
  ASSERT_EQ(second.passStates.size(), 2u);
  // passStates has an entry for each pass, at the pass's own number. Pass 0 has no statement in
  // the text, yet its empty entry must be there for pass 1 to stand at index 1.
  EXPECT_TRUE(second.passStates[0].empty());
  // The states in the order the text gives them. Words for values match whatever their case
  // ("one", "NONE", "replace"), true becomes 1, and numbers may be hexadecimal: 0x7f is 7 * 16 +
  // 15 = 127.
  plat::d3d9::RenderStateList expected = {{D3DRS_ALPHABLENDENABLE, 1},
                                          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                          {D3DRS_DESTBLEND, D3DBLEND_ONE},
                                          {D3DRS_CULLMODE, D3DCULL_NONE},
                                          {D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE},
                                          {D3DRS_ALPHAREF, 127}};
  EXPECT_EQ(second.passStates[1], expected);
}

TEST(EffectDescriptionTest, IncludedFilesAddTheirStatementsInPlace) {
  // Included texts carry no "effect 1" line of their own. The annotation in more.fxh has no
  // technique before it in its own file, so it is accepted only because the technique that
  // common.fxh opened is still the current one.
  std::map<std::string, std::string> files = {
      {"common.fxh", "technique level_sm30 program=rigid_depth\ninclude more.fxh\n"},
      {"more.fxh", "annotation shared bool TRUE\n"},
      {"loop.fxh", "include loop.fxh\n"}};
  // Serves the map as if it were a directory; text is written only when the name is found.
  auto reader = [&](const std::string& name, std::string* text) {
    auto found = files.find(name);
    if (found == files.end()) return false;
    *text = found->second;
    return true;
  };
  EffectDescription description;
  std::string error;
  ASSERT_TRUE(
      ParseEffectDescription("effect 1\ninclude \"common.fxh\"\ntechnique level_0 program=beam\n",
                             reader, &description, &error))
      << error;
  // The included technique comes first, since the include statement stands above level_0.
  ASSERT_EQ(description.techniques.size(), 2u);
  ASSERT_EQ(description.techniques[0].annotations.size(), 1u);
  // The bool written as TRUE is stored as 1, and it belongs to level_sm30 although it came from a
  // file nested two deep.
  EXPECT_EQ(description.techniques[0].annotations[0].number, 1.0);

  // A file that includes itself is found by every read, so only the parser's limit on nesting ends
  // this. The description and the error text are those of the successful parse above, used again.
  EXPECT_FALSE(
      ParseEffectDescription("effect 1\ninclude loop.fxh\n", reader, &description, &error));
  EXPECT_NE(error.find("nest too deeply"), std::string::npos) << error;
  EXPECT_FALSE(
      ParseEffectDescription("effect 1\ninclude missing.fxh\n", reader, &description, &error));
  // The line is counted in the text holding the include statement. The whole message is compared,
  // so nothing of the previous error may remain in it.
  EXPECT_EQ(error, "line 2: can not open include file \"missing.fxh\"");
}

TEST(EffectDescriptionTest, RefusesMalformedTextNamingTheLine) {
  // Each text has its fault on its last line, and the message names that line, counting from 1;
  // the empty text has no line to name. Some faults depend on the lines before: "pass 1" is out of
  // range because a technique without a passes setting has pass 0 alone. The long numbers check
  // overflow: 99999999999999999999 does not fit 64 bits and 9999999999 does not fit 32, and both
  // must be refused rather than wrapped into range.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "the file must begin with \"effect 1\""},
      {"technique a program=beam\n", "line 1: the file must begin with \"effect 1\""},
      {"effect 2\n", "line 1: unknown effect version"},
      {"effect 1\neffect 1\n", "line 2: \"effect\" may appear only once, first"},
      {"effect 1\nshader x\n", "line 2: unknown statement \"shader\""},
      {"effect 1\ntechnique a\n", "line 2: technique needs a name and program=<id>"},
      {"effect 1\ntechnique a passes=1\n", "line 2: technique needs program=<id>"},
      {"effect 1\ntechnique a program=beam shadows=1\n",
       "line 2: unknown technique setting \"shadows=1\""},
      {"effect 1\ntechnique a program=beam passes=0\n", "line 2: passes must be 1 to 16"},
      {"effect 1\ntechnique a program=beam passes=99999999999999999999\n",
       "line 2: passes must be 1 to 16"},
      {"effect 1\ntechnique a program=beam\ntechnique a program=beam\n",
       "line 3: technique \"a\" is defined twice"},
      {"effect 1\nannotation n int 4\n", "line 2: annotation before any technique"},
      {"effect 1\ntechnique a program=beam\nannotation n int 4x\n", "line 3: bad int value"},
      {"effect 1\ntechnique a program=beam\nannotation n int 9999999999\n",
       "line 3: bad int value"},
      {"effect 1\ntechnique a program=beam\nannotation n colour red\n",
       "line 3: unknown annotation kind \"colour\""},
      {"effect 1\ntechnique a program=beam\npass 1\n", "line 3: pass index out of range"},
      {"effect 1\ntechnique a program=beam\npass 0 Fog=1\n",
       "line 3: unknown render state \"Fog\""},
      {"effect 1\ntechnique a program=beam\npass 0 SrcBlend=Purple\n",
       "line 3: bad value for render state \"SrcBlend\""},
      {"effect 1\ntechnique a program=beam\npass 0 ZEnable\n",
       "line 3: pass state must be <State>=<value>"},
      {"effect 1\ninclude \"open\n", "line 2: unterminated quote"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that neither techniques nor an error left by one text can affect
    // the next.
    EffectDescription description;
    std::string error;
    EXPECT_FALSE(ParseEffectDescription(c.text, NoIncludes, &description, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(EffectDescriptionTest, FloatAnnotationsAreFiniteFloatsOrRefused) {
  // The limits are those of a float, not of a double: 3.4e38 is just under the largest float
  // (about 3.403e38), while 3.5e38 would fit a double and is still refused. The tiny -1e-45 is
  // read because it rounds to the smallest subnormal float, but 1e-400 is too small even for a
  // double. The words for infinity and NaN are refused, though the C library's own number parsing
  // accepts them.
  struct Case {
    const char* value;
    bool read;
  } cases[] = {
      {"0.5", true},     {"-1e-45", true}, {"3.4e38", true}, {"1e-400", false},
      {"inf", false},    {"-inf", false},  {"nan", false},   {"INFINITY", false},
      {"3.5e38", false}, {"-1e39", false}, {"1e400", false}, {"-1e400", false},
  };
  for (const Case& c : cases) {
    // The value is put on the third line, which the message expected below names.
    const std::string text =
        std::string("effect 1\ntechnique a program=beam\nannotation f float ") + c.value + "\n";
    EffectDescription description;
    std::string error;
    EXPECT_EQ(ParseEffectDescription(text, NoIncludes, &description, &error), c.read) << c.value;
    if (!c.read) {
      EXPECT_EQ(error, "line 3: bad float value") << c.value;
    }
  }
}

TEST(EffectDescriptionTest, SurvivesArbitraryBytes) {
  // The valid first line takes the parser past its version check, so the bytes reach the reading
  // of statements.
  std::string text = "effect 1\n";
  // 7919 % 256 is 239, an odd number, so 256 steps in a row give each byte value once: 0, 239, 222
  // and so on. The 4096 steps go round 16 times, bringing NULs, quotes and line ends, and the
  // largest product, 4095 * 7919, still fits an int.
  for (int i = 0; i < 4096; ++i) text += char((i * 7919) % 256);
  EffectDescription description;
  std::string error;
  EXPECT_FALSE(ParseEffectDescription(text, NoIncludes, &description, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
