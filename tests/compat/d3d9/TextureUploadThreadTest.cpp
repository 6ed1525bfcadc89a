// Textures filled on another thread than the device's, as the loading worker fills them,
// reach the backend over the device's next frames (a budget of bytes each Present), and
// a draw takes what is left; on the null backend, which records each upload. Also under
// ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/d3d9/NullDeviceFixture.h"

namespace {

using testing_compat::CountedRef;

constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr UINT kQuadStride = 24;

class TextureUploadTest : public testing_d3d9::NullDeviceFixture {
 protected:
  void SetUp() override {
    NullDeviceFixture::SetUp();
    ASSERT_EQ(m_device->CreateVertexBuffer(6 * kQuadStride, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                           m_quad.out(), nullptr),
              D3D_OK);
  }

  void TearDown() override {
    m_quad.reset();
    NullDeviceFixture::TearDown();
  }

  CountedRef<IDirect3DTexture9> MakeTexture(UINT width, UINT height, UINT levels,
                                            D3DFORMAT format = D3DFMT_A8R8G8B8) {
    CountedRef<IDirect3DTexture9> texture;
    EXPECT_EQ(m_device->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED,
                                      texture.out(), nullptr),
              D3D_OK);
    return texture;
  }

  // Locks each level given for writing, writes it whole and unlocks it.
  static void Fill(IDirect3DTexture9* texture, const std::vector<UINT>& levels,
                   std::uint8_t value) {
    for (UINT level : levels) {
      D3DSURFACE_DESC desc{};
      texture->GetLevelDesc(level, &desc);
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
      const bool blocks = desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT5;
      const UINT rows = blocks ? (desc.Height + 3) / 4 : desc.Height;
      for (UINT row = 0; row < rows; ++row)
        std::memset(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch, value,
                    std::size_t(locked.Pitch));
      ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    }
  }

  // The same on a thread of its own, as the loading worker fills what it loads.
  static void FillOnAnotherThread(IDirect3DTexture9* texture, const std::vector<UINT>& levels,
                                  std::uint8_t value = 0x5A) {
    std::thread worker([&] { Fill(texture, levels, value); });
    worker.join();
  }

  void Present() { EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }

  void Draw(IDirect3DTexture9* texture) {
    m_device->SetTexture(0, texture);
    m_device->SetFVF(kQuadFvf);
    m_device->SetStreamSource(0, m_quad.get(), 0, kQuadStride);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    m_device->SetTexture(0, nullptr);
  }

  // The uploads recorded since the last call.
  std::vector<std::string> Uploads() {
    std::vector<std::string> uploads;
    for (const std::string& call : plat::d3d9::RecordedCalls(m_device.get()))
      if (call.rfind("UploadTexture", 0) == 0) uploads.push_back(call);
    plat::d3d9::ClearRecordedCalls(m_device.get());
    return uploads;
  }

  plat::d3d9::PendingUploads Pending() { return plat::d3d9::GetPendingUploads(m_device.get()); }

  CountedRef<IDirect3DVertexBuffer9> m_quad;
};

using UploadList = std::vector<std::string>;

// What each Present uploads of one texture filled on another thread, frame by frame.
struct UploadCase {
  const char* name;
  UINT width, height, levels;
  D3DFORMAT format;
  std::size_t budget;
  std::vector<UploadList> frames;
};

const UploadCase kUploadCases[] = {
    // 128 KB of rows a frame: eight frames of 128 rows.
    {"rows of a large texture",
     256,
     1024,
     1,
     D3DFMT_A8R8G8B8,
     131072,
     {{"UploadTexture(256,1024,0,131072)"},
      {"UploadTexture(256,1024,131072,262144)"},
      {"UploadTexture(256,1024,262144,393216)"},
      {"UploadTexture(256,1024,393216,524288)"},
      {"UploadTexture(256,1024,524288,655360)"},
      {"UploadTexture(256,1024,655360,786432)"},
      {"UploadTexture(256,1024,786432,917504)"},
      {"UploadTexture(256,1024,917504,1048576)"}}},
    // A budget that is not a whole number of rows takes the rows that fit.
    {"whole rows within the budget",
     64,
     10,
     1,
     D3DFMT_A8R8G8B8,
     700,
     {{"UploadTexture(64,10,0,512)"},
      {"UploadTexture(64,10,512,1024)"},
      {"UploadTexture(64,10,1024,1536)"},
      {"UploadTexture(64,10,1536,2048)"},
      {"UploadTexture(64,10,2048,2560)"}}},
    // A row larger than the whole budget still goes, one a frame.
    {"a row past the budget",
     64,
     3,
     1,
     D3DFMT_A8R8G8B8,
     100,
     {{"UploadTexture(64,3,0,256)"},
      {"UploadTexture(64,3,256,512)"},
      {"UploadTexture(64,3,512,768)"}}},
    // Block-compressed rows go four pixel rows (one row of blocks, 128 bytes) at a time.
    {"rows of blocks",
     64,
     16,
     1,
     D3DFMT_DXT1,
     256,
     {{"UploadTexture(64,16,0,256)"}, {"UploadTexture(64,16,256,512)"}}},
    // The levels follow one another, a frame going on into the next level with the rows
    // that fit.
    {"levels in order",
     16,
     16,
     3,
     D3DFMT_A8R8G8B8,
     600,
     {{"UploadTexture(16,16,0,576)"},
      {"UploadTexture(16,16,576,1152)"},
      {"UploadTexture(16,16,1152,1344)"}}},
    // A small texture goes whole in one frame.
    {"a texture within the budget",
     32,
     32,
     1,
     D3DFMT_A8R8G8B8,
     plat::d3d9::kDefaultUploadBudget,
     {{"UploadTexture(32,32,0,4096)"}}},
};

TEST_F(TextureUploadTest, ATextureFilledOnAnotherThreadIsUploadedOverFramesBeforeItsDraw) {
  for (const UploadCase& test : kUploadCases) {
    SCOPED_TRACE(test.name);
    plat::d3d9::SetUploadBudget(m_device.get(), test.budget);
    CountedRef<IDirect3DTexture9> texture =
        MakeTexture(test.width, test.height, test.levels, test.format);
    ASSERT_TRUE(texture);
    std::vector<UINT> levels;
    for (UINT level = 0; level < test.levels; ++level) levels.push_back(level);
    Uploads();
    FillOnAnotherThread(texture.get(), levels);
    EXPECT_EQ(Pending().textures, 1u);
    EXPECT_GT(Pending().bytes, 0u);
    for (size_t frame = 0; frame < test.frames.size(); ++frame) {
      Present();
      EXPECT_EQ(Uploads(), test.frames[frame]) << "frame " << frame;
    }
    EXPECT_EQ(Pending().textures, 0u);
    EXPECT_EQ(Pending().bytes, 0u);
    Draw(texture.get());
    Present();
    EXPECT_EQ(Uploads(), UploadList{}) << "the draw finds it uploaded";
  }
}

// Rows of the second texture only once the first is whole, in the frame's budget.
TEST_F(TextureUploadTest, SeveralTexturesGoOldestFirstWithinOneFramesBudget) {
  plat::d3d9::SetUploadBudget(m_device.get(), 12288);
  CountedRef<IDirect3DTexture9> first = MakeTexture(32, 32, 1);
  CountedRef<IDirect3DTexture9> second = MakeTexture(32, 64, 1);
  CountedRef<IDirect3DTexture9> third = MakeTexture(32, 32, 1);
  FillOnAnotherThread(first.get(), {0});
  FillOnAnotherThread(second.get(), {0});
  FillOnAnotherThread(third.get(), {0});
  EXPECT_EQ(Pending().textures, 3u);
  EXPECT_EQ(Pending().bytes, 4096u + 8192u + 4096u);
  Uploads();
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(32,32,0,4096)", "UploadTexture(32,64,0,8192)"}));
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(32,32,0,4096)"}));
  EXPECT_EQ(Pending().textures, 0u);
}

TEST_F(TextureUploadTest, ADrawBeforeTheUploadEndsTakesWhatIsLeftAtOnce) {
  plat::d3d9::SetUploadBudget(m_device.get(), 4096);
  CountedRef<IDirect3DTexture9> texture = MakeTexture(64, 64, 1);
  FillOnAnotherThread(texture.get(), {0});
  Uploads();
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,0,4096)"}));
  Draw(texture.get());
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,4096,16384)"}));
  EXPECT_EQ(Pending().textures, 0u);
  Present();
  EXPECT_EQ(Uploads(), UploadList{});
}

// The device's own thread fills a texture just before it draws it: the draw uploads it,
// and no frame spends its budget on it before.
TEST_F(TextureUploadTest, ATextureFilledOnTheDevicesThreadWaitsForItsDraw) {
  CountedRef<IDirect3DTexture9> texture = MakeTexture(64, 64, 1);
  Fill(texture.get(), {0}, 0x11);
  EXPECT_EQ(Pending().textures, 0u);
  Uploads();
  Present();
  EXPECT_EQ(Uploads(), UploadList{});
  Draw(texture.get());
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,0,16384)"}));
}

// However often it is filled, a texture waits once, and a fill starts its upload again from
// the first row it wrote: the rows before it stay the backend's.
TEST_F(TextureUploadTest, AFillWhileWaitingStartsAgainFromTheImageItWrote) {
  plat::d3d9::SetUploadBudget(m_device.get(), 512);
  CountedRef<IDirect3DTexture9> texture = MakeTexture(16, 16, 2);  // 1024 + 256 bytes
  FillOnAnotherThread(texture.get(), {0, 1});
  FillOnAnotherThread(texture.get(), {0, 1});
  EXPECT_EQ(Pending().textures, 1u);
  Uploads();
  Present();
  Present();
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(16,16,0,512)", "UploadTexture(16,16,512,1024)",
                                   "UploadTexture(16,16,1024,1280)"}));
  // Written again: the second level only.
  FillOnAnotherThread(texture.get(), {1});
  EXPECT_EQ(Pending().bytes, 256u);
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(16,16,1024,1280)"}));
  // Half uploaded, then the first level written: all of it again.
  FillOnAnotherThread(texture.get(), {0, 1});
  Present();
  FillOnAnotherThread(texture.get(), {0});
  EXPECT_EQ(Pending().bytes, 1280u);
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(16,16,0,512)", "UploadTexture(16,16,0,512)"}));
}

// The filling thread still holds a lock of the texture: no frame takes its rows meanwhile.
TEST_F(TextureUploadTest, ATextureBeingWrittenWaitsForItsUnlock) {
  CountedRef<IDirect3DTexture9> texture = MakeTexture(16, 16, 2);
  FillOnAnotherThread(texture.get(), {0, 1});
  std::thread writer([&] {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
  });
  writer.join();
  Uploads();
  Present();
  EXPECT_EQ(Uploads(), UploadList{});
  EXPECT_EQ(Pending().textures, 1u);
  std::thread unlocker([&] { EXPECT_EQ(texture->UnlockRect(1), D3D_OK); });
  unlocker.join();
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(16,16,0,1280)"}));
}

// A draw between another thread's lock and its unlock takes the image as it was then: the
// unlock gives the written image back to the frames, or the draws would show what it held
// before the write for ever.
TEST_F(TextureUploadTest, ADrawDuringAnotherThreadsWriteLeavesTheImageToUploadAgain) {
  CountedRef<IDirect3DTexture9> texture = MakeTexture(64, 64, 1);
  D3DLOCKED_RECT locked{};
  std::thread locker([&] { ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK); });
  locker.join();
  Uploads();
  Draw(texture.get());
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,0,16384)"}));
  std::thread unlocker([&] { EXPECT_EQ(texture->UnlockRect(0), D3D_OK); });
  unlocker.join();
  EXPECT_EQ(Pending().textures, 1u);
  EXPECT_EQ(Pending().bytes, 16384u);
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,0,16384)"}));
  Draw(texture.get());
  EXPECT_EQ(Uploads(), UploadList{});
}

// Released by its last owner while it waits (the bitmap cache evicting it, or letting it go
// at device loss), whole or half uploaded: it leaves, and nothing of it is uploaded after.
TEST_F(TextureUploadTest, ATextureReleasedWhileWaitingLeavesAtOnce) {
  for (int framesFirst : {0, 1}) {
    SCOPED_TRACE(framesFirst);
    plat::d3d9::SetUploadBudget(m_device.get(), 4096);
    CountedRef<IDirect3DTexture9> kept = MakeTexture(64, 64, 1);
    CountedRef<IDirect3DTexture9> released = MakeTexture(64, 64, 1);
    FillOnAnotherThread(released.get(), {0});
    FillOnAnotherThread(kept.get(), {0});
    for (int frame = 0; frame < framesFirst; ++frame) Present();
    // A second reference keeps it waiting; the last one's release takes it out.
    released->AddRef();
    EXPECT_EQ(released->Release(), 1u);
    EXPECT_EQ(Pending().textures, 2u);
    std::thread owner([&] { EXPECT_EQ(released.detach()->Release(), 0u); });
    owner.join();
    EXPECT_EQ(Pending().textures, 1u);
    EXPECT_EQ(Pending().bytes, 16384u);
    Uploads();
    Present();
    EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,0,4096)"}));
  }
}

// Lost, the device uploads nothing; what the loss handler lets go leaves, and what stays
// (a managed texture survives a reset) goes on after the reset.
TEST_F(TextureUploadTest, TheDeviceLostAndResetWhileUploadsWait) {
  plat::d3d9::SetUploadBudget(m_device.get(), 4096);
  CountedRef<IDirect3DTexture9> kept = MakeTexture(64, 64, 1);
  CountedRef<IDirect3DTexture9> letGo = MakeTexture(64, 64, 1);
  FillOnAnotherThread(kept.get(), {0});
  FillOnAnotherThread(letGo.get(), {0});
  Present();
  Uploads();
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device.get(), 1), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(Uploads(), UploadList{});
  letGo.reset();
  EXPECT_EQ(Pending().textures, 1u);
  EXPECT_EQ(Pending().bytes, 12288u);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(m_device->Reset(&m_pp), D3D_OK);
  EXPECT_EQ(Pending().textures, 1u);
  Present();
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,4096,8192)"}));
  Draw(kept.get());
  EXPECT_EQ(Uploads(), (UploadList{"UploadTexture(64,64,8192,16384)"}));
}

// The device going first lets go of what waits; the textures outlive it.
TEST_F(TextureUploadTest, TheDeviceReleasedWhileUploadsWaitLetsThemGo) {
  CountedRef<IDirect3DTexture9> texture = MakeTexture(64, 64, 1);
  FillOnAnotherThread(texture.get(), {0});
  EXPECT_EQ(Pending().textures, 1u);
  m_quad.reset();
  EXPECT_EQ(m_device.detach()->Release(), 0u);
  FillOnAnotherThread(texture.get(), {0});
  EXPECT_EQ(plat::d3d9::ReferenceCount(texture.get()), 1u);
}

// A worker makes, fills and lets go of textures while the main thread presents and draws
// them: every texture is uploaded or left, and the queue ends empty.
TEST_F(TextureUploadTest, AWorkerFillingAndReleasingBesideTheFramesLeavesNothingBehind) {
  plat::d3d9::SetUploadBudget(m_device.get(), 2048);
  constexpr int kTextures = 200;
  std::vector<CountedRef<IDirect3DTexture9>> textures;
  for (int i = 0; i < kTextures; ++i) textures.push_back(MakeTexture(32, 32, 2));
  std::atomic<int> filled{0};
  std::thread worker([&] {
    for (int i = 0; i < kTextures; ++i) {
      Fill(textures[size_t(i)].get(), {0, 1}, std::uint8_t(i));
      if (i % 3 == 0) Fill(textures[size_t(i)].get(), {1}, std::uint8_t(i));
      if (i % 4 == 1) textures[size_t(i)].reset();
      ++filled;
    }
  });
  for (int frame = 0; filled < kTextures && frame < 1000000; ++frame) {
    Present();
    const int drawn = filled.load() - 1;
    if (drawn >= 0 && drawn % 4 == 2) Draw(textures[size_t(drawn)].get());
    plat::d3d9::ClearRecordedCalls(m_device.get());
  }
  worker.join();
  EXPECT_EQ(filled, kTextures);
  for (int frame = 0; Pending().textures > 0 && frame < kTextures * 4; ++frame) Present();
  EXPECT_EQ(Pending().textures, 0u);
  EXPECT_EQ(Pending().bytes, 0u);
}

}  // namespace
