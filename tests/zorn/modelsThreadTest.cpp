// The model cache from the loading thread and the main thread at once (also run under
// ThreadSanitizer).

#include <gtest/gtest.h>

#include <thread>

#include "foundation/FileSystem.h"
#include "tests/zorn/ModelTestSupport.h"
#include "zorn/models.h"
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

}  // namespace
