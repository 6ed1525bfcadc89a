#pragma once
// Shared pieces of the asset tests: a fixture with a scratch working folder served by the
// archive search path and a fresh asset registry, writers of index, group and sprite
// files, and a sound system over the audio layer's null backend that notes each
// registration.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "audio/SoundSystem.h"
#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/null/NullFreeSLBackend.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/support/Paths.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"

namespace assettest {

// Notes "register <file> <bank> <kind> <priority> <cache> <flag>" per sound.
class RecordingSounds : public SoundSystem {
 public:
  int32_t RegisterSound(const cString& file, const cString& bankId, int32_t kind, int32_t priority,
                        int32_t cacheMode, bool flag) override {
    m_calls.push_back("register " + file.ToUTF8() + " " + bankId.ToUTF8() + " " +
                      std::to_string(kind) + " " + std::to_string(priority) + " " +
                      std::to_string(cacheMode) + " " + (flag ? "1" : "0"));
    return SoundSystem::RegisterSound(file, bankId, kind, priority, cacheMode, flag);
  }
  std::vector<std::string> m_calls;
};

// An index or group file: <Assets> around the declarations.
inline std::string Index(const std::string& declarations) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Assets>\n" + declarations + "</Assets>\n";
}

class AssetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    xResetAssetSystem();
    m_layer = &plat::InstallNullFreeSLBackend();
    m_previousSounds = SoundSystem::ExchangeInstance(&m_sounds);
    m_sounds.Init(1024, 32, 16384, 0);
  }
  void TearDown() override {
    xShutdownAssetSystem();
    SoundSystem::ExchangeInstance(m_previousSounds);
  }
  static void Write(const std::string& path, const std::string& text) {
    zorntest::WriteFile(path, text);
  }
  static AssetSystem* Assets() { return AssetSystem::GetInstance(); }

  zorntest::ScratchFolder m_folder;
  RecordingSounds m_sounds;
  SoundSystem* m_previousSounds = nullptr;
  plat::NullFreeSLBackend* m_layer = nullptr;
};

// The source tree's demo folder as the working folder, served by the archive search path
// while the object lives (read only).
class DemoFolder {
 public:
  DemoFolder() {
    m_root = std::string(vantrelltest::SourceDir()) + "/demo";
    char* cwd = getcwd(nullptr, 0);
    m_previous = cwd ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(m_root.c_str()), 0);
    cArchiveSystem::Shutdown();
  }
  ~DemoFolder() {
    cArchiveSystem::Shutdown();
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
  }
  const std::string& root() const { return m_root; }

 private:
  std::string m_root;
  std::string m_previous;
};

// The system millisecond clock, set by the test.
inline uint32_t& ClockNow() {
  static uint32_t now = 0;
  return now;
}
inline uint32_t Clock() { return ClockNow(); }

// Assets drawn through the one sprite batcher on the null device, outside a batch (each
// quad drawn at once), on a 640 x 480 screen that is its own virtual screen, with the
// system clock under the test's hand.
class DrawFixture : public AssetFixture {
 protected:
  void SetUp() override {
    AssetFixture::SetUp();
    BitmapCache::GetInstance()->Clear();
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
    xGetSpriteBatcher()->BeginFrame();
    cTimer::SetSystemTimeSource(Clock);
    m_device.ClearCalls();
  }
  void TearDown() override {
    cTimer::SetSystemTimeSource(nullptr);
    AssetFixture::TearDown();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
  }
  // The vertices of every quad drawn since the last call, six each.
  std::vector<spritetest::Vertex> DrawnQuads() {
    std::vector<spritetest::Vertex> vertices;
    for (const std::string& draw : m_device.Calls("DrawPrimitive(4,")) {
      const UINT start = UINT(std::stoul(draw.substr(16)));
      const UINT count = UINT(std::stoul(draw.substr(draw.rfind(',') + 1))) * 3;
      for (const spritetest::Vertex& vertex :
           spritetest::ReadVertices(*xGetSpriteBatcher(), start, count)) {
        vertices.push_back(vertex);
      }
    }
    m_device.ClearCalls();
    return vertices;
  }
  // A description drawing at (x, y) with the size given, without a source.
  static SpriteDrawInfo At(float x, float y, float w, float h) {
    SpriteDrawInfo info;
    info.SetDestRectF(x, y, w, h);
    return info;
  }

  spritetest::ScreenFacts m_facts{640, 480};
  zorntest::NullDevice m_device{640, 480};
};

}  // namespace assettest
