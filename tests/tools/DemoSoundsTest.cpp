// The demo's sounds against the committed demo folder: the WAV files are the generator's
// bytes, the Ogg tracks decode to the generator's length and layout (their bytes depend
// on the encoder's version), and the asset index names every file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "compat/freesl/SoundData.h"
#include "tests/support/Paths.h"
#include "tools/DemoSounds.h"

namespace {

std::vector<uint8_t> ReadDemo(const std::string& path) {
  std::ifstream in(std::string(vantrelltest::SourceDir()) + "/demo/" + path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TEST(DemoSoundsTest, TheCommittedSoundsAreTheGeneratorsAndTheIndexNamesThem) {
  const std::vector<uint8_t> indexBytes = ReadDemo("Assets/Assets.xml");
  const std::string index(indexBytes.begin(), indexBytes.end());
  const std::vector<demosounds::SoundFile> files = demosounds::MakeDemoSoundFiles();
  ASSERT_EQ(files.size(), 8u);
  for (const demosounds::SoundFile& file : files) {
    SCOPED_TRACE(file.path);
    const std::vector<uint8_t> committed = ReadDemo(file.path);
    ASSERT_FALSE(committed.empty());
    EXPECT_NE(index.find("file=\"" + file.path + "\""), std::string::npos);
    plat::PcmSound sound;
    std::string error;
    if (!file.ogg) {
      EXPECT_EQ(committed, file.bytes);
      ASSERT_TRUE(plat::ReadWav(committed.data(), committed.size(), sound, error)) << error;
      EXPECT_EQ(sound.channels, 1) << "effects are mono, so pan reaches them";
    } else {
      ASSERT_TRUE(plat::DecodeOgg(committed.data(), committed.size(), sound, error)) << error;
      EXPECT_EQ(sound.bytes, file.samples.values.size() * 2);
      EXPECT_EQ(sound.channels, file.samples.channels);
    }
    EXPECT_EQ(sound.sampleRate, file.samples.rate);
  }
}

}  // namespace
