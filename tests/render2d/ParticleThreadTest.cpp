// The particle library and texture cache used from two threads at once, as the loading
// screen's worker loads particle files (and preloads their textures) while the main
// thread makes systems from what is loaded (run again under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Debug.h"
#include "tests/render2d/ParticleTestSupport.h"

namespace {

// Each test writes a batch of particle files, then a loader thread runs xLoadParticleDirectory
// over the folder while the main thread asks the renderer for those files by name until an atomic
// flag says the load is over. The main thread can use only what is already registered, so how far
// the two overlap differs from run to run. After the join every file must be known to the
// renderer, and the captured debug output must hold no asserts.
class ParticleThreadTest : public particletest::ParticleWorld {};

TEST_F(ParticleThreadTest, SystemsAreMadeWhileTheLoaderRegistersFilesAndTextures) {
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) {
    // Six textures serve sixty files: p0, p6, p12 and so on all name t0.png, so a texture is asked
    // for again while the load goes on.
    const std::string texture = "t" + std::to_string(i % 6) + ".png";
    zorntest::WriteFile("Particles/" + texture, zorntest::Png(8, 8));
    particletest::WriteParticleFile("p" + std::to_string(i) + ".xml",
                                    "<Number max=\"5\" release=\"1\" life=\"1000\"/>",
                                    "texture=\"" + texture + "\"");
  }
  cDebugOutputCapture capture;
  std::atomic<bool> done{false};
  std::thread loader([&done] {
    xLoadParticleDirectory(u"Particles");
    done = true;
  });
  int made = 0;
  int unstarted = 0;
  // The loader may finish before the first pass, so nothing below demands that made is above zero.
  while (!done) {
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "p" + std::to_string(i) + ".xml";
      const boost::shared_ptr<ParticleSystem> system =
          Renderer()->CreateParticleSystem(cString(name.c_str())).lock();
      // An empty pointer here only means the file is not registered yet; the next pass asks again.
      if (!system) continue;
      ++made;
      unstarted += system->finished ? 1 : 0;
      Renderer()->RemoveParticleSystem(system);
    }
  }
  loader.join();
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "p" + std::to_string(i) + ".xml";
    EXPECT_TRUE(Renderer()->GetDescription(cString(name.c_str()))) << name;
  }
  EXPECT_EQ(unstarted, 0) << made;
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

// A script rewrites a description (ParticleLibrary.UpdateDescription, texture included) as
// soon as it is registered, while the loader goes on to preload that description's texture.
TEST_F(ParticleThreadTest, ADescriptionRewrittenOnTheMainThreadWhileItsTextureIsPreloaded) {
  constexpr int kFiles = 40;
  zorntest::WriteFile("Particles/a.png", zorntest::Png(8, 8));
  zorntest::WriteFile("Particles/b.png", zorntest::Png(8, 8));
  for (int i = 0; i < kFiles; ++i) {
    particletest::WriteParticleFile("q" + std::to_string(i) + ".xml",
                                    "<Number max=\"5\" release=\"1\" life=\"1000\"/>",
                                    "texture=\"a.png\"");
  }
  cDebugOutputCapture capture;
  std::atomic<bool> done{false};
  std::thread loader([&done] {
    xLoadParticleDirectory(u"Particles");
    done = true;
  });
  int rewritten = 0;
  std::vector<bool> seen(kFiles, false);
  while (!done) {
    for (int i = 0; i < kFiles; ++i) {
      // Each description is rewritten once, on the first pass that finds it. Writing again later
      // would hide a loader that had put a.png back.
      if (seen[size_t(i)]) continue;
      const std::string name = "q" + std::to_string(i) + ".xml";
      const boost::shared_ptr<ParticleDescription> description =
          Renderer()->GetDescription(cString(name.c_str()));
      if (!description) continue;
      description->texture = cString(u"Particles/b.png");
      seen[size_t(i)] = true;
      ++rewritten;
    }
  }
  loader.join();
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "q" + std::to_string(i) + ".xml";
    const boost::shared_ptr<ParticleDescription> description =
        Renderer()->GetDescription(cString(name.c_str()));
    ASSERT_TRUE(description) << name;
    // Files that were not found before the load ended were never rewritten, so they need only
    // exist.
    if (seen[size_t(i)]) {
      EXPECT_EQ(description->texture, cString(u"Particles/b.png")) << name;
    }
  }
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText() << rewritten;
}

}  // namespace
