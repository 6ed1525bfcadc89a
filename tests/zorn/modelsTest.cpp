#include "zorn/models.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "tests/zorn/ModelTestSupport.h"
#include "zorn/geometry.h"
#include "zorn/renderable_object.h"
#include "zorn/skeletal_model.h"
#include "zorn/texture.h"
#include "zorn/texture_cache.h"

namespace {

using zorn::models::fetch;
using zorn::models::is_model_cached;
using zorn::models::model_cache_used;

constexpr uint32_t KB = 1024;

// Two nodes, two frames, one triangle with the material "skin".
smf::Model Small(const std::string& name) {
  smf::Model model = modeltest::Skeleton(2, 2);
  model.name = name;
  smf::Mesh mesh;
  mesh.name = "body";
  mesh.material = "skin";
  modeltest::AddTriangle(mesh, 0, 1, 1);
  model.meshes.push_back(mesh);
  smf::Material skin;
  skin.name = "skin";
  skin.hasDiffuse = true;
  skin.diffuse = {1, 0.5f, 0.25f, 1};
  model.materials.push_back(skin);
  model.animations.push_back({"idle", 0, 2});
  return model;
}

// Small with a texture of its own (size x size pixels, size x size x 4 bytes charged) and an
// effect of its own in its folder, painted on "skin".
smf::Model Textured(const std::string& name, int size) {
  smf::Model model = Small(name);
  model.materials[0].shader = "Assets/Model3D/" + name + "_smf/" + name + ".fx";
  model.materials[0].textures.push_back({"diffuse-map", name + ".png"});
  smf::Image image;
  image.file = name + ".png";
  image.size = size;
  model.images.push_back(image);
  return model;
}

void WriteTextured(const std::string& name, int size) {
  modeltest::WriteModel(name + "_smf", Textured(name, size));
  zorntest::WriteFile("Assets/Model3D/" + name + "_smf/" + name + ".fx",
                      std::string("effect 1\ntechnique level_sm20 program=skinned_phong\n"));
}

class ModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorn::models::clear_model_cache();
    zorn::caching::clear_texture_cache();
    zorn::models::set_model_cache_capacity(32768 * KB);
  }
  void TearDown() override {
    zorn::models::clear_model_cache();
    zorn::caching::clear_texture_cache();
    zorn::caching::set_texture_cache_size(4096);
    zorn::models::set_model_cache_capacity(32768 * KB);
    zorn::resource_holder::release_all();
  }

  // A model folder whose ".smf" file is the given number of bytes (padded at its end,
  // which the reader never reads).
  void WriteSized(const std::string& name, uint64_t bytes) {
    modeltest::WriteModel(name + "_smf", Small(name), bytes);
  }
  void WriteXml(const std::string& name, const std::string& body, const char* version = "2") {
    zorntest::WriteFile("Assets/Model3D/" + name + "_smf/" + name + ".xml",
                        std::string("<Model version=\"") + version + "\">" + body + "</Model>");
  }
  boost::shared_ptr<zorn::skeletal_model> Load(const char16_t* name) {
    return boost::dynamic_pointer_cast<zorn::skeletal_model>(zorn::models::load(name));
  }
  // Loads with the clock moved on, so every load is the most recent use.
  void LoadInTurn(const char16_t* name) {
    m_clock.Advance(10);
    fetch(name);
  }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  modeltest::ManualClock m_clock;
};

TEST_F(ModelsTest, ModelsLoadByNameAndShareTheCachedFile) {
  modeltest::WriteModel("Hero_smf", Small("Hero"));
  const boost::shared_ptr<zorn::skeletal_model> first = Load(u"Hero_smf");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name(), cString(u"Hero_smf"));
  ASSERT_EQ(first->batches().size(), 1u);
  EXPECT_EQ(first->batches()[0]->m_material.diffuse, orin::math::vector4f(1, 0.5f, 0.25f, 1));
  EXPECT_TRUE(is_model_cached(u"Hero_smf"));
  // The file is not read again: a changed file is not seen while the name is cached.
  zorntest::WriteFile("Assets/Model3D/Hero_smf/models/Hero.smf", std::string("garbage"));
  const boost::shared_ptr<zorn::skeletal_model> second = Load(u"Hero_smf");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->backend(), first->backend());
  EXPECT_NE(second->unique_name(), first->unique_name());
  // The description is asked at every request.
  WriteXml("Hero", "", "1");
  EXPECT_FALSE(Load(u"Hero_smf"));
}

TEST_F(ModelsTest, NamesArePathsBelowTheModelFolder) {
  EXPECT_EQ(zorn::models::model_base_name(u"Monsters/Orc_smf"), cString(u"Monsters/Orc"));
  EXPECT_EQ(zorn::models::xml_file_name(u"Monsters/Orc_smf"),
            cString(u"Assets/Model3D/Monsters/Orc_smf/Orc.xml"));
  EXPECT_EQ(zorn::models::model_folder(u"Monsters/Orc_smf"), cString()) << "no folder yet";
  EXPECT_EQ(zorn::models::binary_file_name(u"Monsters/Orc_smf"), cString());
  modeltest::WriteModel("Monsters/Orc_smf", Small("Orc"));
  EXPECT_EQ(zorn::models::model_folder(u"Monsters/Orc_smf"),
            cString(u"Assets/Model3D/Monsters/Orc_smf"));
  EXPECT_EQ(zorn::models::binary_file_name(u"Monsters/Orc_smf"),
            cString(u"Assets/Model3D/Monsters/Orc_smf/models/Orc.smf"));
  EXPECT_TRUE(Load(u"Monsters/Orc_smf"));
  EXPECT_TRUE(Load(u"Monsters/Orc.smf")) << "a name ending in .smf works the same way";
}

TEST_F(ModelsTest, TheLoaderTakesSmfNamesWithAVersionTwoDescriptionOnly) {
  modeltest::WriteModel("Hero_smf", Small("Hero"));
  zorn::skeletal_model_loader loader;
  struct Case {
    const char16_t* name;
    bool accepted;
    int asserts;
  };
  const Case cases[] = {
      {u"Hero_smf", true, 0},          {u"Hero.SMF", true, 0},
      {u"Hero.smx", false, 0},         {u"smf", false, 1},
      {u"Nobody_smf", false, 0},       {u"../Hero_smf", false, 0},
      {u"x/../../Hero_smf", false, 0}, {u"/tmp/Hero_smf", false, 0},
      {u"C:/Hero_smf", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cString(c.name).ToUTF8());
    cDebugOutputCapture capture;
    EXPECT_EQ(loader.can_load(c.name), c.accepted);
    EXPECT_EQ(capture.CountAsserts(), c.asserts) << capture.GetText();
    EXPECT_EQ(bool(zorn::models::load(c.name)), c.accepted);
  }
  // The version is read as a number: 2 and 2.0 qualify.
  const std::pair<const char*, bool> versions[] = {{"2.0", true}, {" 2", true},  {"1", false},
                                                   {"3", false},  {"2x", false}, {"", false}};
  for (const auto& [version, accepted] : versions) {
    SCOPED_TRACE(version);
    WriteXml("Hero", "", version);
    EXPECT_EQ(loader.can_load(u"Hero_smf"), accepted);
  }
  zorntest::WriteFile("Assets/Model3D/Hero_smf/Hero.xml", std::string("<Model/>"));
  EXPECT_FALSE(loader.can_load(u"Hero_smf")) << "no version";
}

TEST_F(ModelsTest, ADescriptionThatDoesNotQualifyLeavesTheBinaryFileUnread) {
  modeltest::WriteModel("Hero_smf", Small("Hero"));
  WriteXml("Hero", "", "1");
  cDebugOutputCapture capture;
  EXPECT_FALSE(zorn::models::load(u"Hero_smf"));
  EXPECT_FALSE(is_model_cached(u"Hero_smf"));
  EXPECT_EQ(capture.GetText().find("load_object"), std::string::npos);
  EXPECT_EQ(model_cache_used(), 0u);
}

TEST_F(ModelsTest, ABadBinaryFileIsRefusedWithAReportAndNotRemembered) {
  modeltest::WriteModel("Hero_smf", Small("Hero"));
  smf::Bytes bytes = smf::WriteSmf(Small("Hero"));
  bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0xFF;  // a node count of -1
  zorntest::WriteFile("Assets/Model3D/Hero_smf/models/Hero.smf", bytes);
  cDebugOutputCapture capture;
  EXPECT_FALSE(zorn::models::load(u"Hero_smf"));
  EXPECT_NE(capture.GetText().find("Hero_smf is not a model file this reader accepts (negative "
                                   "node count); refused"),
            std::string::npos)
      << capture.GetText();
  EXPECT_FALSE(is_model_cached(u"Hero_smf"));
  // The next request reads the file again.
  modeltest::WriteModel("Hero_smf", Small("Hero"));
  EXPECT_TRUE(zorn::models::load(u"Hero_smf"));
}

TEST_F(ModelsTest, AMissingBinaryFileOfAModelIsNamedInOneLine) {
  modeltest::WriteModel("Lost_smf", Small("Lost"));
  std::remove("Assets/Model3D/Lost_smf/models/Lost.smf");
  cDebugOutputCapture capture;
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_FALSE(zorn::models::load(u"Lost_smf"));
  const std::string log = capture.GetText();
  const std::string line = "Could not read file Assets/Model3D/Lost_smf/models/Lost.smf\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

TEST_F(ModelsTest, MaterialsAndAnimationsComeFromTheDescription) {
  modeltest::WriteModel("Hero_smf", Small("Hero"));
  zorntest::WriteFile("Assets/Model3D/Hero_smf/textures/skin.png", zorntest::Png(8, 8));
  zorntest::WriteFile("Assets/Shaders/Shared/own.fx",
                      std::string("effect 1\ntechnique level_sm20 program=skinned_phong\n"));
  WriteXml("Hero",
           "<material name=\"skin\" shader=\"Assets/Shaders/Shared/own.fx\">"
           "  <diffuse r=\"1\" g=\"1\" b=\"1\" a=\"1\"/><ambient r=\"0.5\"/>"
           "  <texture filename=\"skin.png\" type=\"diffuse-map\"/>"
           "  <texture filename=\"skin.png\" type=\"Diffuse-map\"/>"
           "  <texture filename=\"skin.png\" type=\"environment-map\"/>"
           "  <texture filename=\"../../../skin.png\" type=\"mask-map\"/>"
           "</material>"
           "<material name=\"skin2\" shader=\"Assets/Shaders/Shared/own.fx\">"
           "  <diffuse r=\"1\"/></material>"
           "<material name=\"skin2\"><ambient g=\"1\"/></material>"
           "<material name=\"outside\" shader=\"Shaders/x.fx\"/>"
           "<material name=\"climbing\" shader=\"Assets/../../x.fx\"/>"
           "<animation name=\"walk\" begin=\"1\" end=\"2\"/>"
           "<animation name=\"run\" end=\"5\"/>"
           "<unknown name=\"x\"/>");
  cDebugOutputCapture capture;
  const boost::shared_ptr<zorn::detail::skeletal_model::backend_t> backend = fetch(u"Hero_smf");
  ASSERT_TRUE(backend);
  const zorn::detail::skeletal_model::material& skin = backend->m_materials.at(u"skin");
  ASSERT_TRUE(skin.shader);
  EXPECT_EQ(skin.shader->file_name(), cString(u"Assets/Shaders/Shared/own.fx"));
  EXPECT_EQ(skin.ambient, orin::math::vector4f(0.5f, 0, 0, 0));
  ASSERT_EQ(skin.textures.size(), 3u) << "types 1, 0 and 5; the climbing name is refused";
  const auto plain = boost::dynamic_pointer_cast<zorn::texture>(
      skin.textures.at(zorn::texture_map_type::diffuse_map));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->kind(), zorn::texture_kind::plain);
  EXPECT_TRUE(skin.textures.count(zorn::texture_map_type::none));
  const auto cube = boost::dynamic_pointer_cast<zorn::texture>(
      skin.textures.at(zorn::texture_map_type::environment_map));
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->kind(), zorn::texture_kind::cube);
  // A repeated name starts over.
  const zorn::detail::skeletal_model::material& skin2 = backend->m_materials.at(u"skin2");
  EXPECT_FALSE(skin2.shader);
  EXPECT_EQ(skin2.diffuse, orin::math::vector4f(0, 0, 0, 0));
  EXPECT_EQ(skin2.ambient, orin::math::vector4f(0, 1, 0, 0));
  EXPECT_FALSE(backend->m_materials.at(u"outside").shader);
  EXPECT_FALSE(backend->m_materials.at(u"climbing").shader);
  EXPECT_NE(capture.GetText().find("the effect Shaders/x.fx is not under Assets/; ignored"),
            std::string::npos);
  EXPECT_EQ(backend->m_animations.at(u"walk").begin, 1);
  EXPECT_EQ(backend->m_animations.at(u"run").begin, 0);
  EXPECT_EQ(backend->m_animations.at(u"run").end, 5);
  // "run" ends past the two frames of the file: reported, kept as read.
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_NE(capture.GetText().find("binary file says 2, xml file says 5."), std::string::npos);
}

TEST_F(ModelsTest, AMaterialWithoutEffectDrawsWithTheDefaultOne) {
  smf::Model model = Small("Hero");
  model.meshes[0].material = "undescribed";
  modeltest::WriteModel("Hero_smf", model);
  const boost::shared_ptr<zorn::skeletal_model> hero = Load(u"Hero_smf");
  ASSERT_TRUE(hero);
  ASSERT_TRUE(hero->batches()[0]->m_material.shader);
  EXPECT_EQ(hero->batches()[0]->m_material.shader->file_name(),
            cString(u"Assets/Shaders/Shared/diffuse_phong_skinned.fx"));
  EXPECT_TRUE(hero->backend()->m_materials.count(u"undescribed")) << "an empty entry is added";
}

// The evicter's examples, with the files' sizes in MB.
TEST_F(ModelsTest, TheEvicterGathersTheOldestFilesExceptOneThatMakesRoomAlone) {
  const uint32_t MB = 1024 * KB;
  using Cached = std::vector<std::pair<cString, uint32_t>>;
  using Names = std::vector<cString>;
  EXPECT_EQ(zorn::models::top_n_evictees(Cached{{u"A", 10 * MB}, {u"B", 12 * MB}}, 1 * MB, 4 * MB),
            Names{u"A"});
  EXPECT_EQ(zorn::models::top_n_evictees(Cached{{u"B", 12 * MB}, {u"A", 10 * MB}}, 1 * MB, 4 * MB),
            Names{u"B"});
  EXPECT_EQ(zorn::models::top_n_evictees(Cached{{u"X", 2 * MB}, {u"Y", 2 * MB}, {u"Z", 10 * MB}},
                                         1 * MB, 4 * MB),
            (Names{u"X", u"Y"}));
  EXPECT_EQ(zorn::models::top_n_evictees(Cached{{u"X", 2 * MB}}, 5 * MB, 4 * MB), Names{});
  // Not enough to give up: everything goes.
  EXPECT_EQ(zorn::models::top_n_evictees(Cached{{u"X", 2 * MB}, {u"Y", 2 * MB}}, 0, 40 * MB),
            (Names{u"X", u"Y"}));
}

TEST_F(ModelsTest, TheCacheGivesUpTheLeastRecentlyUsedFilesToMakeRoom) {
  WriteSized("A", 10 * KB);
  WriteSized("B", 12 * KB);
  WriteSized("C", 4 * KB);
  // Capacity 23 KB: with A and B cached, 1 KB is free; C needs 4.
  zorn::models::set_model_cache_capacity(23 * KB);
  LoadInTurn(u"A_smf");
  LoadInTurn(u"B_smf");
  LoadInTurn(u"C_smf");
  EXPECT_FALSE(is_model_cached(u"A_smf"));
  EXPECT_TRUE(is_model_cached(u"B_smf"));
  EXPECT_TRUE(is_model_cached(u"C_smf"));
  EXPECT_EQ(model_cache_used(), 16 * KB);

  // Fetching A again (after a reload) makes B the oldest.
  zorn::models::clear_model_cache();
  LoadInTurn(u"A_smf");
  LoadInTurn(u"B_smf");
  LoadInTurn(u"A_smf");
  LoadInTurn(u"C_smf");
  EXPECT_TRUE(is_model_cached(u"A_smf"));
  EXPECT_FALSE(is_model_cached(u"B_smf"));
}

TEST_F(ModelsTest, SmallOldFilesAreGatheredUntilTheNewOneFits) {
  WriteSized("X", 2 * KB);
  WriteSized("Y", 2 * KB);
  WriteSized("Z", 10 * KB);
  WriteSized("N", 4 * KB);
  zorn::models::set_model_cache_capacity(15 * KB);
  LoadInTurn(u"X_smf");
  LoadInTurn(u"Y_smf");
  LoadInTurn(u"Z_smf");
  LoadInTurn(u"N_smf");
  EXPECT_FALSE(is_model_cached(u"X_smf"));
  EXPECT_FALSE(is_model_cached(u"Y_smf"));
  EXPECT_TRUE(is_model_cached(u"Z_smf"));
  EXPECT_TRUE(is_model_cached(u"N_smf"));
}

TEST_F(ModelsTest, AFileLargerThanTheCapacityStillLoadsAndGoesFirstNextTime) {
  WriteSized("X", 2 * KB);
  WriteSized("Y", 2 * KB);
  WriteSized("Big", 12 * KB);
  zorn::models::set_model_cache_capacity(8 * KB);
  LoadInTurn(u"X_smf");
  LoadInTurn(u"Y_smf");
  const boost::shared_ptr<zorn::skeletal_model> big = Load(u"Big_smf");
  ASSERT_TRUE(big);
  EXPECT_FALSE(is_model_cached(u"X_smf"));
  EXPECT_FALSE(is_model_cached(u"Y_smf"));
  EXPECT_EQ(model_cache_used(), 12 * KB);
  LoadInTurn(u"X_smf");
  EXPECT_FALSE(is_model_cached(u"Big_smf"));
  EXPECT_EQ(model_cache_used(), 2 * KB);
  // The model made from the given-up file keeps its data.
  EXPECT_EQ(big->backend()->size(), int32_t(12 * KB));
  EXPECT_EQ(big->memory_kb(), 12);
}

// A model file longer than the whole cache loads at the cache's own capacity, giving up
// every cached file first; the next load counts no room free and gives it up in turn. A
// ".smf" file longer than kMaxModelFileBytes is refused unread and named, and nothing
// cached is given up for it.
TEST_F(ModelsTest, AModelFilePastTheCacheLoadsAndOnlyOnePastItsBoundIsRefused) {
  const uint64_t capacity = zorn::models::model_cache_capacity();
  EXPECT_EQ(capacity, 32768 * KB);
  WriteSized("Kept", 2 * KB);
  WriteSized("Past", capacity + 1);
  WriteSized("Long", uint64_t(zorn::models::kMaxModelFileBytes) + 1);
  LoadInTurn(u"Kept_smf");
  cDebugOutputCapture capture;
  m_clock.Advance(10);
  EXPECT_FALSE(Load(u"Long_smf"));
  EXPECT_TRUE(
      capture.Contains("Model file Assets/Model3D/Long_smf/models/Long.smf is 536870913 "
                       "bytes, more than 536870912; refused"))
      << capture.GetText();
  EXPECT_TRUE(is_model_cached(u"Kept_smf"));
  EXPECT_EQ(model_cache_used(), 2 * KB);

  m_clock.Advance(10);
  const boost::shared_ptr<zorn::skeletal_model> past = Load(u"Past_smf");
  ASSERT_TRUE(past) << capture.GetText();
  EXPECT_FALSE(capture.Contains("Past.smf is")) << capture.GetText();
  EXPECT_EQ(past->backend()->size(), int32_t(capacity + 1));
  EXPECT_EQ(past->batches().size(), 1u);
  EXPECT_FALSE(is_model_cached(u"Kept_smf")) << "given up to make room";
  EXPECT_EQ(model_cache_used(), capacity + 1);
  LoadInTurn(u"Kept_smf");
  EXPECT_FALSE(is_model_cached(u"Past_smf"));
  EXPECT_EQ(model_cache_used(), 2 * KB);
}

// Exporters leave garbage in fields the engine does not read and NaN normals on degenerate
// triangles: such a model loads with all its triangles, and the floats it reads that were
// not numbers are reported in one line with the file.
TEST_F(ModelsTest, AModelAsExportersLeaveItLoadsAndItsBadFloatsAreReportedOnce) {
  smf::Model model = Small("Beacon");
  modeltest::AddExporterLeftovers(model);
  modeltest::WriteModel("Beacon_smf", model);
  cDebugOutputCapture capture;
  const boost::shared_ptr<zorn::skeletal_model> loaded = Load(u"Beacon_smf");
  ASSERT_TRUE(loaded) << capture.GetText();
  EXPECT_EQ(loaded->backend()->mesh(0).vertex_count(), 6);
  ASSERT_EQ(loaded->batches().size(), 1u);
  EXPECT_EQ(loaded->batches()[0]->geometry()->vertex_count(), 6);
  const std::string line =
      "Model file Assets/Model3D/Beacon_smf/models/Beacon.smf: 9 of the floats it reads are "
      "not finite numbers from -4194304 to 4194304; each is replaced (the first, at byte ";
  const std::string log = capture.GetText();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
  // The normals the model draws with are numbers.
  const zorn::detail::skeletal_model::vertex collapsed = loaded->backend()->mesh(0).vertex_at(5);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(collapsed.normal[k], 0.0f) << k;
}

// A cached file keeps its materials' textures and effects alive whatever the texture and
// shader caches give up: each is charged with the file once, the texture at what the
// texture cache charged it.
TEST_F(ModelsTest, TheTexturesAndEffectsACachedFileHoldsAreChargedWithIt) {
  smf::Model model = Textured("Hero", 64);
  smf::Material again = model.materials[0];
  again.name = "skin2";
  model.materials.push_back(again);  // the same texture and effect once more
  modeltest::WriteModel("Hero_smf", model);
  zorntest::WriteFile("Assets/Model3D/Hero_smf/Hero.fx",
                      std::string("effect 1\ntechnique level_sm20 program=skinned_phong\n"));
  cDebugOutputCapture capture;
  const boost::shared_ptr<zorn::detail::skeletal_model::backend_t> backend = fetch(u"Hero_smf");
  ASSERT_TRUE(backend);
  const uint32_t held = 64 * 64 * 4 + zorn::models::kEffectCharge;
  EXPECT_EQ(model_cache_used(), uint32_t(backend->size()) + held);
  EXPECT_TRUE(
      capture.Contains("loaded file Hero_smf, with size 0kb (and 48kb of textures and "
                       "effects it holds)\n"))
      << capture.GetText();
  zorn::caching::clear_texture_cache();
  EXPECT_EQ(model_cache_used(), uint32_t(backend->size()) + held) << "the file still holds it";
  zorn::models::clear_model_cache();
  EXPECT_EQ(model_cache_used(), 0u);
  EXPECT_TRUE(capture.Contains("unloaded Hero_smf, size 48kb\n")) << capture.GetText();
}

// Distinct models loaded in turn and let go, each with a texture and an effect of its own:
// the textures still alive are those the texture cache and the model cache hold within
// their budgets, however many models came before.
TEST_F(ModelsTest, DistinctTexturedModelsLoadedInTurnLevelOffAtTheBudgets) {
  zorn::models::set_model_cache_capacity(256 * KB);
  zorn::caching::set_texture_cache_size(64);
  const int models = 150;
  std::vector<boost::weak_ptr<zorn::abstract_texture>> textures;
  for (int i = 0; i < models; ++i) {
    const std::string name = "M" + std::to_string(i);
    WriteTextured(name, 64);
    m_clock.Advance(10);
    const boost::shared_ptr<zorn::skeletal_model> model = Load(cString((name + "_smf").c_str()));
    ASSERT_TRUE(model) << name;
    textures.push_back(
        model->backend()->m_materials.at(u"skin").textures.at(zorn::texture_map_type::diffuse_map));
    EXPECT_LE(model_cache_used(), 256 * KB) << name;
  }
  int alive = 0;
  for (const boost::weak_ptr<zorn::abstract_texture>& texture : textures)
    alive += !texture.expired();
  // 64 KB of 16 KB textures, and 256 KB of files charged 48 KB and more each.
  EXPECT_LE(alive, 4 + 5);
  EXPECT_GE(alive, 4) << "the most recent stay";
}

// A file the cache gave up while a model of it lives is taken back by the next request, not
// read into a second copy with vertex buffers of its own; once no model holds it, it is
// read again.
TEST_F(ModelsTest, AFileGivenUpWhileAModelOfItLivesIsTakenBackNotReadAgain) {
  WriteSized("A", 10 * KB);
  WriteSized("B", 12 * KB);
  zorn::models::set_model_cache_capacity(16 * KB);
  m_clock.Advance(10);
  boost::shared_ptr<zorn::skeletal_model> first = Load(u"A_smf");
  ASSERT_TRUE(first);
  LoadInTurn(u"B_smf");
  EXPECT_FALSE(is_model_cached(u"A_smf"));
  zorntest::WriteFile("Assets/Model3D/A_smf/models/A.smf", std::string("garbage"));
  cDebugOutputCapture capture;
  m_clock.Advance(10);
  boost::shared_ptr<zorn::skeletal_model> second = Load(u"A_smf");
  ASSERT_TRUE(second) << capture.GetText();
  EXPECT_EQ(second->backend(), first->backend());
  EXPECT_EQ(second->batches()[0]->geometry(), first->batches()[0]->geometry());
  EXPECT_TRUE(capture.Contains("took back A_smf, which models still use, with size 10kb\n"))
      << capture.GetText();
  EXPECT_TRUE(is_model_cached(u"A_smf"));
  EXPECT_FALSE(is_model_cached(u"B_smf"));
  EXPECT_EQ(model_cache_used(), 10 * KB);

  first.reset();
  second.reset();
  LoadInTurn(u"B_smf");
  EXPECT_FALSE(is_model_cached(u"A_smf"));
  m_clock.Advance(10);
  EXPECT_FALSE(Load(u"A_smf")) << "the changed file is read";
}

TEST_F(ModelsTest, LoadAndUnloadAreLoggedWithTheCacheAndFileSizesInKilobytes) {
  WriteSized("Big", 2097152);
  cDebugOutputCapture capture;
  ASSERT_TRUE(fetch(u"Big_smf"));
  zorn::models::clear_model_cache();
  EXPECT_TRUE(zorntest::InOrder(
      capture.GetText(),
      {"zorn::models::load_object: cache(0kb) loaded file Big_smf, with size 2048kb\n",
       "zorn::skeletal_model_loader::objecter::unload_object: cache(0kb) unloaded Big_smf, size "
       "2048kb\n"}))
      << capture.GetText();
  EXPECT_EQ(model_cache_used(), 0u);
}

}  // namespace
