// The background loader's particle jobs on a worker while a script rewrites the
// descriptions they load (also under ThreadSanitizer).

#include <gtest/gtest.h>

#include <string>
#include <thread>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/luabind.hpp>

#include "app/ParticleLibraryScriptApi.h"
#include "loading/BackgroundLoader.h"
#include "tests/render2d/ParticleTestSupport.h"
#include "tests/script/LuaChunks.h"

namespace {

// One registered description, three texture files and a Lua state. Only the test's own thread uses
// the Lua state; the threads it starts do nothing but run the loader's job.
class ParticleLibraryThreadTest : public particletest::ParticleWorld {
 protected:
  void SetUp() override {
    ParticleWorld::SetUp();
    particletest::WriteParticleFile("spark.xml", particletest::kEveryElement,
                                    particletest::kEveryRootAttribute);
    // Textures whose names pass what a string keeps in itself.
    for (const char* name : {"a", "b", "c"}) {
      zorntest::WriteFile(TextureName(name), zorntest::Png(16, 16, 0xFFFFFFFFu));
    }
    ASSERT_TRUE(Renderer()->LoadParticleFile(u"Particles/spark.xml"));
    m_L = luaL_newstate();
    luaL_openlibs(m_L);
    luabind::open(m_L);
    RegisterParticleLibraryScriptApi(m_L);
  }
  void TearDown() override {
    lua_close(m_L);
    ParticleWorld::TearDown();
  }

  // A name this long lives in heap storage, so replacing it while another thread reads it without
  // a lock would touch freed memory, which ThreadSanitizer can report.
  static std::string TextureName(const std::string& which) {
    return "Particles/a_texture_with_a_long_name_" + which + ".png";
  }

  lua_State* m_L = nullptr;
};

TEST_F(ParticleLibraryThreadTest, TheLoaderLoadsTheTextureTheScriptWroteLast) {
  constexpr int kRounds = 300;
  luatest::Run(m_L, "d = ParticleLibrary.FindDescription('spark.xml')");
  std::thread loader([] {
    for (int round = 0; round < kRounds; ++round)
      BackgroundLoader::ParticleLoadFunc(u"Particles/spark.xml");
  });
  // Each round changes the name, b on even rounds and a on odd ones, so a rewrite never stores the
  // text already there.
  for (int round = 0; round < kRounds; ++round) {
    luatest::Run(m_L, "d.texture = '" + TextureName(round % 2 ? "a" : "b") +
                          "'; ParticleLibrary.UpdateDescription('spark.xml', d)");
  }
  loader.join();
  // A job after the last rewrite loads the texture the description names now.
  const size_t before = Renderer()->GetPlatform().GetCachedTextureCount();
  // Nothing has named texture c until now, so loading it adds exactly one to the cached count. The
  // count before was taken after the join, with no job still running to change it.
  luatest::Run(m_L, "d.texture = '" + TextureName("c") +
                        "'; ParticleLibrary.UpdateDescription('spark.xml', d)");
  std::thread last([] { BackgroundLoader::ParticleLoadFunc(u"Particles/spark.xml"); });
  last.join();
  EXPECT_EQ(Renderer()->GetPlatform().GetCachedTextureCount(), before + 1);
}

}  // namespace
