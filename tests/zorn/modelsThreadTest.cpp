// The model cache from the loading thread and the main thread at once; and the model,
// texture and effect caches used by the main thread while the loading thread reads a file
// into one of them (also run under ThreadSanitizer).

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "foundation/FileSystem.h"
#include "tests/support/ReadGate.h"
#include "tests/zorn/ModelTestSupport.h"
#include "zorn/models.h"
#include "zorn/shader.h"
#include "zorn/skeletal_model.h"
#include "zorn/texture_cache.h"

namespace {

smf::Model Small(const std::string& name) {
  smf::Model model = modeltest::Skeleton(2, 2);
  model.name = name;
  smf::Mesh mesh;
  mesh.material = "skin";
  modeltest::AddTriangle(mesh, 0, 1, 1);
  model.meshes.push_back(mesh);
  smf::Material skin;
  skin.name = "skin";
  skin.textures.push_back({"diffuse-map", "skin.png"});
  model.materials.push_back(skin);
  smf::Image image;
  image.file = "skin.png";
  image.size = 8;
  model.images.push_back(image);
  return model;
}

TEST(ModelsThreadTest, TheLoaderThreadAndTheMainThreadShareTheCache) {
  zorntest::ScratchFolder folder;
  zorntest::NullDevice device;
  zorn::models::clear_model_cache();
  for (const char* name : {"P", "Q", "R"})
    modeltest::WriteModel(std::string(name) + "_smf", Small(name));
  // The archive search path is made on one thread before others use it, as start-up does.
  ASSERT_TRUE(xFileExists(u"Assets/Model3D/P_smf/P.xml"));
  std::vector<boost::shared_ptr<zorn::abstract_model>> loaded[2];
  auto work = [&loaded](int side) {
    for (int round = 0; round < 20; ++round)
      for (const char16_t* name : {u"P_smf", u"Q_smf", u"R_smf"})
        loaded[side].push_back(zorn::models::load(name));
  };
  std::thread loader(work, 0);
  work(1);
  loader.join();
  for (const auto& side : loaded) {
    ASSERT_EQ(side.size(), 60u);
    for (size_t i = 0; i < side.size(); ++i) {
      const auto model = boost::dynamic_pointer_cast<zorn::skeletal_model>(side[i]);
      ASSERT_TRUE(model);
      EXPECT_EQ(model->backend(),
                boost::dynamic_pointer_cast<zorn::skeletal_model>(loaded[0][i % 3])->backend());
    }
  }
  // Each file is charged with the 8 x 8 texture it holds.
  EXPECT_EQ(zorn::models::model_cache_used(),
            uint32_t(3 * (smf::WriteSmf(Small("P")).size() + 8 * 8 * 4)));
  for (auto& side : loaded) side.clear();
  zorn::models::clear_model_cache();
  zorn::caching::clear_texture_cache();
  zorn::resource_holder::release_all();
}

// The loading thread is held inside a read, at a line the read writes there (a texture's
// "dds" twin found, an effect file missing), while the main thread asks the three caches
// for what they hold already: before, each cache's lock was held through its reads.
TEST(ModelsThreadTest, TheCachesAnswerWhileTheLoaderReadsIntoThem) {
  zorntest::ScratchFolder folder;
  zorntest::NullDevice device;
  zorn::models::clear_model_cache();
  zorn::caching::clear_texture_cache();
  modeltest::WriteModel("P_smf", Small("P"));
  smf::Model gateModel = Small("Gate");
  gateModel.materials[0].textures[0].file = "gate.png";
  gateModel.images[0].file = "gate.png";
  modeltest::WriteModel("Gate_smf", gateModel);
  zorntest::WriteFile("Assets/Model3D/Gate_smf/textures/gate.dds", "not an image");
  zorntest::WriteFile("Assets/Textures/other.png", zorntest::Png(8, 8, 0xFFFFFFFFu));
  ASSERT_TRUE(xFileExists(u"Assets/Model3D/P_smf/P.xml"));
  // What the main thread holds already.
  ASSERT_TRUE(zorn::models::load(u"P_smf"));
  ASSERT_TRUE(zorn::caching::load_texture(u"Assets/Textures/other.png", zorn::texture_kind::plain));
  const boost::shared_ptr<zorn::shader> effect = zorn::get_shader(u"Assets/Shaders/Other.fx");

  testsupport::ReadGate gate;
  const testsupport::ReadGate::Read cases[] = {
      {"a model's texture", "using alternative file",
       [] { EXPECT_TRUE(zorn::models::load(u"Gate_smf")); }},
      {"an effect file", "Could not read file Assets/Shaders/Gate.fx",
       [] { EXPECT_TRUE(zorn::get_shader(u"Assets/Shaders/Gate.fx")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::ReadGate::Outcome outcome = gate.WhileHeld(c.line, c.load, [&effect] {
      return zorn::models::load(u"P_smf") &&
             zorn::caching::load_texture(u"Assets/Textures/other.png", zorn::texture_kind::plain) &&
             zorn::get_shader(u"Assets/Shaders/Other.fx") == effect;
    });
    EXPECT_TRUE(outcome.held) << "the loader reached the read";
    EXPECT_TRUE(outcome.answered) << "the main thread waited for the loader's read";
    EXPECT_TRUE(outcome.result);
  }
  zorn::models::clear_model_cache();
  zorn::caching::clear_texture_cache();
  zorn::resource_holder::release_all();
}

}  // namespace
