// The background loader over the loading screen: batches of asset jobs that count
// their loads, cancelled batches, batches that wait for the screen, a model job, and
// pictures loaded behind the screen and then drawn.

#include "loading/BackgroundLoader.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "render2d/Asset.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "tests/loading/LoadingTestSupport.h"
#include "tests/support/Paths.h"
#include "tests/zorn/HoldingDevice.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"
#include "zorn/PlatformFacts.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"

namespace {

using loadingtest::Now;

// An asset whose load is counted, and which can hold the worker until released.
class CountingAsset : public Asset {
 public:
  CountingAsset(const char16_t* name, std::atomic<int>* loads) : m_loads(loads) {
    Init(cString(name), ASSET_COLOR);
  }
  void Load() override {
    ++*m_loads;
    while (s_hold) cThread::Sleep(1);
  }
  static std::atomic<bool> s_hold;

 private:
  std::atomic<int>* m_loads;
};
std::atomic<bool> CountingAsset::s_hold{false};

class BackgroundLoaderTest : public loadingtest::LoadingScreenFixture {
 protected:
  void SetUp() override {
    LoadingScreenFixture::SetUp();
    BackgroundLoader::DestroyInstance();
    xResetAssetSystem();
    CountingAsset::s_hold = false;
    for (const char16_t* name : {u"a1", u"a2", u"a3", u"a4", u"a5"})
      AssetSystem::GetInstance()->AddAsset(new CountingAsset(name, &m_loads));
  }
  void TearDown() override {
    CountingAsset::s_hold = false;
    LoadingScreenFixture::TearDown();
    BackgroundLoader::DestroyInstance();
    xShutdownAssetSystem();
  }
  static BackgroundLoader* Loader() { return BackgroundLoader::GetInstance(); }
  BackgroundLoader::CompletionFunction Record() {
    return [this](int32_t result) { m_results.push_back(result); };
  }
  // Draws twice, lets half a second pass and ticks until `count` completions arrived.
  bool Finish(size_t count) {
    Draw();
    Draw();
    Now() += 600;
    return TickUntil([&] { return m_results.size() >= count || !Screen()->IsOpen(); }) &&
           m_results.size() >= count;
  }

  std::atomic<int> m_loads{0};
  std::vector<int32_t> m_results;
};

TEST_F(BackgroundLoaderTest, AnEmptyBatchCompletesWithZeroAtOnceWithoutAScreen) {
  Loader()->Run(cString(u"Loading.xml"), Record());
  EXPECT_EQ(m_results, std::vector<int32_t>{0});
  EXPECT_FALSE(Screen()->IsOpen());
}

TEST_F(BackgroundLoaderTest, ThreeJobsCompleteWithThreeAndTheNextRunStartsEmpty) {
  Loader()->AddAsset(cString(u"a1"));
  Loader()->AddAsset(cString(u"a2"));
  Loader()->AddAsset(cString(u"a3"));
  Loader()->AddAsset(cString(u"nothing"));  // not registered: no job
  Loader()->AddSprite(cString());           // empty names: no job
  Loader()->AddModel(cString());
  EXPECT_EQ(Loader()->GetPendingCount(), 3u);
  Loader()->Run(cString(u"Loading.xml"), Record());
  EXPECT_EQ(Loader()->GetPendingCount(), 0u);
  ASSERT_TRUE(Screen()->IsOpen());
  ASSERT_TRUE(Finish(1));
  EXPECT_EQ(m_results, std::vector<int32_t>{3});
  EXPECT_EQ(m_loads, 3);
  Loader()->Run(cString(u"Loading.xml"), Record());
  EXPECT_EQ(m_results, (std::vector<int32_t>{3, 0}));
}

TEST_F(BackgroundLoaderTest, CancelDuringTheFirstOfFiveStopsTheRestAndStillReportsFive) {
  for (const char16_t* name : {u"a1", u"a2", u"a3", u"a4", u"a5"})
    Loader()->AddAsset(cString(name));
  Loader()->Cancel();  // no batch runs yet: nothing to stop
  CountingAsset::s_hold = true;
  Loader()->Run(cString(u"Loading.xml"), Record());
  Draw();
  Draw();
  ASSERT_TRUE(TickUntil([&] { return m_loads == 1; }));
  Loader()->Cancel();
  CountingAsset::s_hold = false;
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return !m_results.empty(); }));
  EXPECT_EQ(m_results, std::vector<int32_t>{5});
  EXPECT_EQ(m_loads, 1);
}

TEST_F(BackgroundLoaderTest, ARunWhileTheScreenIsOpenRunsAfterwardsWithItsOwnCount) {
  Loader()->AddAsset(cString(u"a1"));
  Loader()->AddAsset(cString(u"a2"));
  Loader()->Run(cString(u"Loading.xml"), Record());
  Loader()->AddAsset(cString(u"a3"));
  Loader()->Run(cString(u"Other.xml"), Record());
  ASSERT_TRUE(Finish(1));
  EXPECT_EQ(m_results, std::vector<int32_t>{2});
  ASSERT_TRUE(Finish(2));
  EXPECT_EQ(m_results, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(m_loads, 3);
}

TEST_F(BackgroundLoaderTest, AnAssetRemovedBeforeItsJobRunsIsSkipped) {
  Loader()->AddAsset(cString(u"a1"));
  Loader()->AddAsset(cString(u"a2"));
  AssetSystem::GetInstance()->RemoveAsset(cString(u"a2"));
  Loader()->Run(cString(u"Loading.xml"), Record());
  ASSERT_TRUE(Finish(1));
  EXPECT_EQ(m_results, std::vector<int32_t>{2});
  EXPECT_EQ(m_loads, 1);
}

TEST_F(BackgroundLoaderTest, AModelJobLoadsTheNameWithTheModelSuffix) {
  const std::filesystem::path demo =
      std::filesystem::path(vantrelltest::SourceDir()) / "demo/Assets";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("loader-model-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Assets");
  for (const char* part : {"Model3D", "Shaders"})
    std::filesystem::copy(demo / part, folder / "Assets" / part,
                          std::filesystem::copy_options::recursive);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  cArchiveSystem::Shutdown();
  auto device = std::make_unique<zorntest::NullDevice>(1024, 768);
  zorn::get_device(0).reset(new zorn::device());
  cDebugOutputCapture capture;

  Loader()->AddModel(cString(u"Beacon"));
  Loader()->Run(cString(u"Loading.xml"), Record());
  ASSERT_TRUE(Finish(1));
  EXPECT_EQ(m_results, std::vector<int32_t>{1});
  EXPECT_TRUE(capture.Contains("Beacon_smf"));
  EXPECT_TRUE(zorn::models::load(cString(u"Beacon_smf"))) << "now in the cache";

  zorn::models::clear_model_cache();
  zorn::get_device(0).reset();
  zorn::resource_holder::release_all();
  device.reset();
  cArchiveSystem::Shutdown();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

// An asset whose load waits until the main thread has drawn two more frames: the batch's
// other work between two pictures (a sprite file, a sound).
class TwoFramesAsset : public Asset {
 public:
  TwoFramesAsset() { Init(cString(u"two frames"), ASSET_COLOR); }
  void Load() override {
    const uint32_t until = xGetPlatformFacts()->GetFrameNumber() + 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (xGetPlatformFacts()->GetFrameNumber() < until && std::chrono::steady_clock::now() < end)
      cThread::Sleep(1);
  }
};

// Pictures behind the loading screen: bitmap assets whose files the tests write, the
// platform facts' frames moving on with each frame of the main loop, on a device whose
// texture creation the test can hold (a long decode).
class BackgroundLoaderPictureTest : public BackgroundLoaderTest {
 protected:
  void SetUp() override {
    BackgroundLoaderTest::SetUp();
    m_previousFacts = xPublishPlatformFacts(&m_facts);
    m_cache->Clear();
    AssetSystem::GetInstance()->AddAsset(new TwoFramesAsset());
  }
  void TearDown() override {
    m_device->LetGo();
    BackgroundLoaderTest::TearDown();
    m_cache->Clear();
    m_cache->set_size(BitmapCache::kDefaultMegabytes);
    xPublishPlatformFacts(m_previousFacts);
  }
  // A bitmap asset of a picture of the size given, written now.
  boost::shared_ptr<Bitmap> AddPicture(const char16_t* tag, const std::string& file, int width,
                                       int height) {
    zorntest::WriteFile(file, zorntest::Png(width, height));
    auto* asset = new AssetBitmap();
    asset->Init(cString(tag), cString(file.c_str()), false);
    AssetSystem::GetInstance()->AddAsset(asset);
    return asset->GetBitmap().lock();
  }
  // A frame of the main loop: the frame number moves on, the menus draw and tick, and the
  // frame is presented.
  void Frame() {
    m_facts.BeginFrame();
    Draw();
    cDesktop::GetInstance()->BroadcastTimer(0);
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  // The screen's two draws, half a second, then frames until the batch completed.
  bool FinishWithFrames() {
    Frame();
    Frame();
    Now() += 600;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_results.empty() && std::chrono::steady_clock::now() < end) {
      Frame();
      cThread::Sleep(1);
    }
    return !m_results.empty();
  }

  zorntest::HeldDevice m_device;
  OrinPlatformFacts m_facts;
  OrinPlatformFacts* m_previousFacts = nullptr;
  BitmapCache* m_cache = BitmapCache::GetInstance();
  cDebugOutputCapture m_capture;
};

// While the worker decodes a picture, the screen keeps drawing, its own text's image
// looked up at every frame as the screen's text looks it up.
TEST_F(BackgroundLoaderPictureTest, TheScreenDrawsWhileTheWorkerDecodesAPicture) {
  const boost::shared_ptr<Bitmap> picture = AddPicture(u"Picture", "picture.png", 256, 128);
  const boost::shared_ptr<Bitmap> caption = AddPicture(u"Caption", "caption.png", 16, 16);
  ASSERT_TRUE(caption->Lookup().texture);
  m_device->Hold(256);
  Loader()->AddAsset(cString(u"Picture"));
  Loader()->Run(cString(u"Loading.xml"), Record());
  Frame();
  Frame();
  ASSERT_TRUE(m_device->WaitUntilHolding()) << "the worker decodes the picture";
  int drawnWhileDecoding = 0;
  for (int frame = 0; frame < 5; ++frame) {
    Frame();
    EXPECT_TRUE(caption->Lookup().texture);
    drawnWhileDecoding += m_device->IsHolding() ? 1 : 0;
  }
  EXPECT_EQ(drawnWhileDecoding, 5) << "the screen waited for the decode";
  m_device->LetGo();
  ASSERT_TRUE(FinishWithFrames());
  EXPECT_EQ(picture->GetWidth(), 256);
}

// The texture the worker fills for a picture reaches the device a few rows a frame over the
// loading screen's frames, and the screen stays until what is left fits a frame's budget:
// the first frame after it takes no more than that.
TEST_F(BackgroundLoaderPictureTest, TheScreenStaysUntilThePictureTheWorkerLoadedIsUploaded) {
  const boost::shared_ptr<Bitmap> picture = AddPicture(u"Picture", "picture.png", 256, 128);
  plat::d3d9::SetUploadBudget(m_device.operator->(), 8192);  // 8 rows of the picture
  m_device->SetRecording(true);
  Loader()->AddAsset(cString(u"Picture"));
  Loader()->AddAsset(cString(u"two frames"));
  plat::d3d9::PendingUploads atCompletion;
  Loader()->Run(cString(u"Loading.xml"), [&](int32_t result) {
    atCompletion = plat::d3d9::GetPendingUploads(m_device.operator->());
    m_results.push_back(result);
  });
  ASSERT_TRUE(FinishWithFrames());
  EXPECT_LE(atCompletion.bytes, 8192u) << "more than a frame's uploads left to the game";
  Frame();
  std::vector<std::string> uploads;
  for (const std::string& call : m_device->Calls())
    if (call.rfind("UploadTexture(256,128,", 0) == 0) uploads.push_back(call);
  ASSERT_EQ(uploads.size(), 16u) << "the frames take a budget each";
  for (size_t i = 0; i < uploads.size(); ++i) {
    EXPECT_EQ(uploads[i], "UploadTexture(256,128," + std::to_string(i * 8192) + "," +
                              std::to_string((i + 1) * 8192) + ")");
  }
  EXPECT_EQ(plat::d3d9::GetPendingUploads(m_device.operator->()).textures, 0u);
  EXPECT_EQ(picture->GetWidth(), 256);
}

// A texture another thread keeps locked never goes up: the screen waits for it no longer
// than its bound past the frame that showed the load done.
TEST_F(BackgroundLoaderPictureTest, TheScreenWaitsForUploadsNoLongerThanItsBound) {
  IDirect3DDevice9* device = m_device.operator->();
  plat::d3d9::SetUploadBudget(device, 4096);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(
      device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
      D3D_OK);
  std::thread([&] {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);  // and kept
  }).join();
  Loader()->AddAsset(cString(u"a1"));
  Loader()->Run(cString(u"Loading.xml"), Record());
  Frame();
  Frame();
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return Screen()->IsLoadDone(); }));
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_TRUE(m_results.empty()) << "closed with 16 KB waiting";
  EXPECT_EQ(plat::d3d9::GetPendingUploads(device).bytes, 16384u);
  Now() += OrinLoadingScreen::kUploadWaitMs + 1;
  Frame();
  EXPECT_EQ(m_results, std::vector<int32_t>{1});
  std::thread([&] { EXPECT_EQ(texture->UnlockRect(0), D3D_OK); }).join();
  texture->Release();
}

// Three pictures that fill the budget one and a half times, loaded behind the screen with
// other work between them while its frames go on, are each decoded once: the game's first
// frames after the load draw what the worker made. The one that passed the budget is told
// once; once only one is drawn, the cache goes back within its budget.
TEST_F(BackgroundLoaderPictureTest, PicturesTheLoaderTookPastTheBudgetAreDecodedOnceWhenDrawn) {
  m_cache->set_size(3);
  std::vector<boost::shared_ptr<Bitmap>> atlases;
  for (const char16_t* tag : {u"A", u"B", u"C"}) {
    const std::string file = "Atlases/" + cString(tag).ToUTF8() + ".png";
    atlases.push_back(AddPicture(tag, file, 512, 768));  // 1.5 MB each
    Loader()->AddAsset(cString(tag));
    if (atlases.size() < 3) Loader()->AddAsset(cString(u"two frames"));
  }
  Loader()->Run(cString(u"Loading.xml"), Record());
  ASSERT_TRUE(FinishWithFrames());
  EXPECT_EQ(m_results, std::vector<int32_t>{5});
  for (int frame = 0; frame < 4; ++frame) {
    m_facts.BeginFrame();
    for (const boost::shared_ptr<Bitmap>& atlas : atlases) EXPECT_TRUE(atlas->Lookup().texture);
  }
  const std::string log = m_capture.GetText();
  for (const char* name : {"A", "B", "C"}) {
    EXPECT_EQ(zorntest::CountOf(log, std::string("BitmapCache: added Atlases/") + name), 1)
        << name << "\n"
        << log;
  }
  EXPECT_EQ(zorntest::CountOf(log,
                              "Image file Atlases/C.png needs 1536 KB, and those in use "
                              "hold 3072 KB of the bitmap cache's budget of 3072 KB; loaded "
                              "past it\n"),
            1)
      << log;
  for (int frame = 0; frame < 3; ++frame) {
    m_facts.BeginFrame();
    EXPECT_TRUE(atlases[0]->Lookup().texture);
  }
  EXPECT_GE(m_cache->GetFreeSpace(), 0);
  EXPECT_TRUE(m_cache->is_loaded(u"Atlases/A.png"));
}

}  // namespace
