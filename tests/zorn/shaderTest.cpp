/*
 * Checks shaders made from effect files that the tests write into a scratch folder and compile on
 * a null device: sharing through the cache, the choice of a technique, includes and their size
 * bound, texture binding, and the loss and reset of the device. A test writes its text, asks
 * get_shader for the file, then reads the shader itself or the captured debug output. The cache
 * outlives a single test, so names must not repeat between tests, and effects have to be released
 * before the device they were made on is destroyed.
 */
#include "zorn/shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <boost/weak_ptr.hpp>

#include "foundation/Debug.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/texture.h"

namespace {

const std::string kFolder = "Assets/Shaders/Shared/";

class ShaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Shaders live in the cache until exit: their effects go with this test's device.
    zorn::resource_holder::release_all();
  }
  // A file name of this test's own, so the process-wide cache has not seen it.
  cString Effect(const std::string& name, const std::string& text) {
    const std::string path = kFolder + Unique() + name;
    zorntest::WriteFile(path, text);
    return cString(path);
  }
  // The prefix is the running test's name, so two tests can both use "a.fx". Within one test the
  // prefix stays the same, and the caller has to vary the rest of the name.
  std::string Unique() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->name()) + "_";
  }
  // Gives an empty string when there is no effect or the technique handle has no description, so a
  // failed choice shows as a mismatch of names and a null effect is not dereferenced.
  std::string TechniqueName(zorn::shader& shader) {
    D3DXTECHNIQUE_DESC desc{};
    if (!shader.effect() ||
        FAILED(shader.effect()->GetTechniqueDesc(shader.current_technique().handle, &desc)))
      return "";
    return desc.Name;
  }

  // TearDown runs before the members are destroyed, so effects are released while m_device still
  // exists. Members go in reverse order of declaration: the device first, then the folder.
  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
};

TEST_F(ShaderTest, EachNameIsCompiledOnceAndOtherSpellingsAgain) {
  const cString name = Effect("a.fx", "effect 1\ntechnique level_0 program=rigid_depth\n");
  boost::shared_ptr<zorn::shader> first = zorn::get_shader(name);
  ASSERT_NE(first->effect(), nullptr);
  EXPECT_EQ(zorn::get_shader(name), first);
  // The doubled slash opens the same file but is a different string. The cache goes by the name as
  // spelled, so this makes a second shader with an effect of its own.
  const std::string doubled = kFolder + "/" + Unique() + "a.fx";
  boost::shared_ptr<zorn::shader> other = zorn::get_shader(cString(doubled));
  EXPECT_NE(other, first);
  EXPECT_NE(other->effect(), nullptr);
  EXPECT_EQ(first->file_name(), name);
}

TEST_F(ShaderTest, TheFirstTechniqueOfThePreferenceThatValidatesRuns) {
  struct Case {
    const char* text;
    const char* chosen;
  };
  // The second case lists level_sm20 first and still expects level_sm30: the order of preference
  // decides, not the order in the file. In the third, level_sm30 names an unknown program and does
  // not validate, so the choice falls to level_sm20.
  const Case cases[] = {
      {"technique level_0 program=rigid_depth\n", "level_0"},
      {"technique level_sm20 program=rigid_depth passes=2\n"
       "technique level_sm30 program=skinned_depth passes=1\n",
       "level_sm30"},
      {"technique level_sm30 program=no_such_program\n"
       "technique level_sm20 program=rigid_depth passes=2\n",
       "level_sm20"},
  };
  // Numbers the files, because a repeated name would return the cached shader of the case before.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    cDebugOutputCapture capture;
    boost::shared_ptr<zorn::shader> made = zorn::get_shader(
        Effect(std::to_string(index++) + ".fx", std::string("effect 1\n") + c.text));
    EXPECT_EQ(TechniqueName(*made), c.chosen);
    // The pass count shows that the chosen technique is the one in force: 2 for level_sm20, 1 for
    // level_sm30, and 1 for level_0, which states no passes.
    EXPECT_EQ(made->pass_count(), std::string(c.chosen) == "level_sm20" ? 2u : 1u);
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  }
}

// Model files name their effects, as many as they like: past its bound the cache lets go
// of the shaders nothing else holds, and keeps sharing those in use.
TEST_F(ShaderTest, TheCacheLetsGoOfShadersNothingHoldsPastItsBound) {
  const boost::shared_ptr<zorn::shader> held =
      zorn::get_shader(Effect("held.fx", "effect 1\ntechnique level_0 program=rigid_depth\n"));
  // The temporary shared_ptr ends with this statement, so only the cache still holds the shader.
  // No such file was written: a shader without an effect is cached like the others.
  const boost::weak_ptr<zorn::shader> idle = zorn::get_shader(cString(kFolder + Unique() + "idle"));
  ASSERT_FALSE(idle.expired());
  // Runs kMaxIdleShaders + 1 times, each time with a new name and a result dropped at once. That
  // alone is one more idle shader than the bound, and the older "idle" has to go.
  for (std::size_t i = 0; i <= zorn::kMaxIdleShaders; ++i)
    zorn::get_shader(cString(kFolder + Unique() + std::to_string(i) + ".fx"));
  EXPECT_TRUE(idle.expired());
  EXPECT_EQ(zorn::get_shader(held->file_name()), held);
  EXPECT_NE(held->effect(), nullptr);
}

TEST_F(ShaderTest, MissingFileGivesAShaderWithoutEffectThatAnswersFailures) {
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::shader> made = zorn::get_shader(cString(kFolder + "missing.fx"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->effect(), nullptr);
  EXPECT_EQ(capture.CountAsserts(), 0) << "only a trace, which prints nothing";
  // A failed load still counts as created, which matters for the sweeps: recreate_all passes over
  // a holder in that state.
  EXPECT_TRUE(made->is_created());
  // The 7 is a marker: a failed get_int must leave the caller's value as it was.
  int32_t value = 7;
  const zorn::shader_handle handle = made->parameter_by_name(zorn::shader_handle(), "wvp_matrix");
  EXPECT_EQ(handle.handle, nullptr);
  // The handle says it is a parameter even though nothing was found; only its null inner handle
  // tells of the failure.
  EXPECT_EQ(handle.kind, zorn::shader_handle::parameter);
  EXPECT_FALSE(made->get_int(handle, &value));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(FAILED(made->set_float(handle, 1.0f)));
  EXPECT_TRUE(FAILED(made->set_int(handle, 1)));
  EXPECT_TRUE(FAILED(made->set_vector3(handle, orin::math::vector3f(1, 2, 3))));
  EXPECT_TRUE(FAILED(made->begin()));
  EXPECT_TRUE(FAILED(made->begin_pass(0)));
  EXPECT_EQ(made->pass_count(), 0u);
  EXPECT_EQ(made->current_technique().handle, nullptr);
}

TEST_F(ShaderTest, SyntaxErrorIsReportedWithTheCompilersText) {
  const cString name = Effect("broken.fx", "effect 1\ntechnique level_0\n");
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::shader> made = zorn::get_shader(name);
  EXPECT_EQ(made->effect(), nullptr);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: error_buffer == NULL"));
  EXPECT_TRUE(capture.Contains("failure in file: " + name.ToUTF8() +
                               "\n\nline 2: technique needs a name and program=<id>"))
      << capture.GetText();
}

TEST_F(ShaderTest, NoValidTechniqueIsReported) {
  // Neither technique can be chosen: level_sm30 names an unknown program, and "other" has a good
  // program but a name outside the preference.
  const cString name = Effect("none.fx",
                              "effect 1\ntechnique level_sm30 program=no_such_program\n"
                              "technique other program=rigid_depth\n");
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::shader> made = zorn::get_shader(name);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: current_technique_"));
  EXPECT_TRUE(capture.Contains("No valid technique found"));
  EXPECT_NE(made->effect(), nullptr) << "the shader keeps its effect";
}

TEST_F(ShaderTest, IncludesResolveInTheEffectsFolderAndNowhereElse) {
  zorntest::WriteFile(kFolder + "common.fxh", "technique level_0 program=rigid_depth\n");
  zorntest::WriteFile("outside.fxh", "technique level_0 program=rigid_depth\n");
  struct Case {
    const char* include;
    bool compiles;
  };
  // Paths start at the effect's folder, three levels below the root. Three steps up therefore
  // reach outside.fxh at the root, while a fourth leaves it and is refused, as are absolute, drive
  // and server paths.
  const Case cases[] = {
      {"common.fxh", true},
      {"./common.fxh", true},
      {"../Shared/common.fxh", true},
      {"../../../outside.fxh", true},  // still inside the search root
      {"../../../../outside.fxh", false},
      {"/etc/passwd", false},
      {"C:common.fxh", false},
      {"C:/common.fxh", false},
      {"\\\\server\\common.fxh", false},
      {"missing.fxh", false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    cDebugOutputCapture capture;
    boost::shared_ptr<zorn::shader> made =
        zorn::get_shader(Effect("include" + std::to_string(index++) + ".fx",
                                std::string("effect 1\ninclude \"") + c.include + "\"\n"));
    EXPECT_EQ(made->effect() != nullptr, c.compiles);
    // A refused path and a file that is merely absent give the same message.
    EXPECT_EQ(capture.Contains("can not open include file"), !c.compiles);
  }
}

// An effect file and what it includes may hold kMaxShaderSourceBytes together: a file past
// what is left is refused unread and named, and the effect is not made.
TEST_F(ShaderTest, AnEffectAndItsIncludesAreBoundedTogether) {
  const int64_t most = zorn::kMaxShaderSourceBytes;
  // The text followed by comment lines up to the length given.
  auto padded = [](std::string text, int64_t length) {
    // Each turn adds one line of at most 1000 characters, counting "#" and the newline. From 47
    // bytes of text to 4194304 that is 4194 full lines and a last one of 257. A remainder of 1
    // becomes a bare newline, since line - 2 would wrap around below zero.
    while (int64_t(text.size()) < length) {
      const size_t line = size_t(std::min<int64_t>(length - int64_t(text.size()), 1000));
      text += (line == 1 ? std::string("\n") : "#" + std::string(line - 2, '-') + "\n");
    }
    return text;
  };
  const std::string technique = "effect 1\ntechnique level_0 program=rigid_depth\n";
  zorntest::WriteFile(kFolder + "quarter.fxh", padded("", most / 4));
  const std::string include = "include \"quarter.fxh\"\n";
  // The bound is 4194304 bytes and quarter.fxh has 1048576. Three includes come to 3145728 plus
  // 113 bytes of the effect's own text, which fits. With four, the effect's text is 135 bytes, so
  // 1048441 are left at the last include: 135 too few.
  const struct {
    const char* name;
    std::string text;
    bool compiles;
    std::string report;
  } cases[] = {
      {"atTheBound.fx", padded(technique, most), true, ""},
      {"pastTheBound.fx", padded(technique, most + 1), false,
       "pastTheBound.fx is 4194305 bytes, more than 4194304; refused"},
      {"threeQuarters.fx", technique + include + include + include, true, ""},
      {"fourQuarters.fx", technique + include + include + include + include, false,
       "Shader file Assets/Shaders/Shared/quarter.fxh is 1048576 bytes, more than "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cDebugOutputCapture capture;
    boost::shared_ptr<zorn::shader> made = zorn::get_shader(Effect(c.name, c.text));
    EXPECT_EQ(made->effect() != nullptr, c.compiles);
    // An empty report marks a case that must pass without a refusal.
    if (c.report.empty()) {
      EXPECT_FALSE(capture.Contains("refused")) << capture.GetText();
    } else {
      EXPECT_TRUE(capture.Contains(c.report)) << capture.GetText();
    }
  }
}

TEST_F(ShaderTest, TexturesBindByTheirRole) {
  zorntest::WriteFile("flat.png", zorntest::Png(2, 2));
  boost::shared_ptr<zorn::shader> made = zorn::get_shader(
      Effect("phong.fx", "effect 1\ntechnique level_sm20 program=skinned_phong\n"));
  ASSERT_NE(made->effect(), nullptr);
  boost::shared_ptr<zorn::texture> flat =
      zorn::create_texture_from_file(u"flat.png", zorn::texture_kind::plain);
  boost::shared_ptr<zorn::texture> cube =
      zorn::create_texture_from_file(u"flat.png", zorn::texture_kind::cube);
  const zorn::shader_handle diffuse = made->parameter_by_name(zorn::shader_handle(), "diffuse_map");
  const zorn::shader_handle environment =
      made->parameter_by_name(zorn::shader_handle(), "environment_map");
  ASSERT_NE(diffuse.handle, nullptr);
  ASSERT_NE(environment.handle, nullptr);
  // A bound texture holds a reference of the effect's.
  const ULONG flatAlone = plat::d3d9::ReferenceCount(flat->d3d_texture());
  const ULONG cubeAlone = plat::d3d9::ReferenceCount(cube->d3d_cube_texture());

  made->set_texture(diffuse, flat, zorn::texture_map_type::diffuse_map);
  EXPECT_EQ(plat::d3d9::ReferenceCount(flat->d3d_texture()), flatAlone + 1);
  // A null pointer is ignored and the texture bound before stays, so the count does not move.
  made->set_texture(diffuse, boost::shared_ptr<zorn::abstract_texture>(),
                    zorn::texture_map_type::diffuse_map);
  EXPECT_EQ(plat::d3d9::ReferenceCount(flat->d3d_texture()), flatAlone + 1) << "left bound";
  // A cube texture does not fit the diffuse role. It is not bound, but the slot is cleared: flat
  // loses the effect's reference and cube gains none.
  made->set_texture(diffuse, cube, zorn::texture_map_type::diffuse_map);
  EXPECT_EQ(plat::d3d9::ReferenceCount(flat->d3d_texture()), flatAlone) << "null bound";
  EXPECT_EQ(plat::d3d9::ReferenceCount(cube->d3d_cube_texture()), cubeAlone);

  made->set_texture(environment, cube, zorn::texture_map_type::environment_map);
  EXPECT_EQ(plat::d3d9::ReferenceCount(cube->d3d_cube_texture()), cubeAlone + 1);
  // The same rule the other way round: a plain texture in the environment role clears the slot,
  // and cube returns to its first count.
  made->set_texture(environment, flat, zorn::texture_map_type::environment_map);
  EXPECT_EQ(plat::d3d9::ReferenceCount(cube->d3d_cube_texture()), cubeAlone);
  EXPECT_EQ(plat::d3d9::ReferenceCount(flat->d3d_texture()), flatAlone);
}

TEST_F(ShaderTest, EveryShaderIsCompiledAgainAfterALossAndReset) {
  const cString name = Effect("lost.fx", "effect 1\ntechnique level_0 program=rigid_depth\n");
  boost::shared_ptr<zorn::shader> made = zorn::get_shader(name);
  ASSERT_EQ(made->pass_count(), 1u);
  zorn::resource_holder::release_all();
  EXPECT_EQ(made->effect(), nullptr);
  EXPECT_EQ(made->pass_count(), 0u);
  // The file changes between loss and reset. Three passes afterwards, instead of one, show that
  // the text was read and compiled again.
  zorntest::WriteFile(name.ToUTF8(), "effect 1\ntechnique level_0 program=rigid_depth passes=3\n");
  zorn::resource_holder::recreate_all();
  ASSERT_NE(made->effect(), nullptr);
  EXPECT_EQ(made->pass_count(), 3u);
  // The calls nest: begin, begin_pass, end_pass, end.
  EXPECT_EQ(made->begin(), D3D_OK);
  EXPECT_EQ(made->begin_pass(0), D3D_OK);
  EXPECT_EQ(made->end_pass(), D3D_OK);
  EXPECT_EQ(made->end(), D3D_OK);
}

TEST(ShaderWithoutDeviceTest, StaysWithoutEffectUntilALossAndReset) {
  zorntest::ScratchFolder folder;
  zorntest::WriteFile(kFolder + "early.fx", "effect 1\ntechnique level_0 program=rigid_depth\n");
  boost::shared_ptr<zorn::shader> made = zorn::get_shader(cString(kFolder + "early.fx"));
  EXPECT_EQ(made->effect(), nullptr);
  EXPECT_TRUE(made->is_created());
  zorntest::NullDevice device;
  // This sweep changes nothing, because the shader was marked created when it failed to load
  // without a device. Only release_all clears that mark, so the second pair of sweeps compiles it.
  zorn::resource_holder::recreate_all();
  EXPECT_EQ(made->effect(), nullptr) << "it counts as created";
  zorn::resource_holder::release_all();
  zorn::resource_holder::recreate_all();
  EXPECT_NE(made->effect(), nullptr);
  // There is no fixture here to do this: the cached shader outlives the test, and its effect must
  // go before the local device does.
  zorn::resource_holder::release_all();
}

}  // namespace
