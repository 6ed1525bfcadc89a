// The whole-file readers: what they accept, and every way a WAV header can lie.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FreeSLTestSupport.h"
#include "compat/freesl/SoundData.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}
void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = uint8_t(value);
  bytes[at + 1] = uint8_t(value >> 8);
}

// A mono 16-bit file of 100 frames at 22050 Hz: fmt at 12, data header at 36.
Bytes GoodWav() {
  soundtools::Samples samples;
  samples.rate = 22050;
  samples.values.assign(100, 1000);
  return soundtools::MakeWav(samples);
}

TEST(SoundDataTest, ReadsPcmWavFilesAndSkipsOtherChunks) {
  Bytes wav = GoodWav();
  plat::PcmSound sound;
  std::string error;
  ASSERT_TRUE(plat::ReadWav(wav.data(), wav.size(), sound, error)) << error;
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.bitsPerSample, 16);
  EXPECT_EQ(sound.sampleRate, 22050);
  EXPECT_EQ(sound.bytes, 200u);
  EXPECT_EQ(sound.samples, wav.data() + 44);

  // A "LIST" chunk of odd size (padded) between format and data, and bytes after RIFF.
  Bytes withList(wav.begin(), wav.begin() + 36);
  const char list[] = "LIST\x03\0\0\0abc\0";
  withList.insert(withList.end(), list, list + 12);
  withList.insert(withList.end(), wav.begin() + 36, wav.end());
  Put32(withList, 4, uint32_t(withList.size() - 8));
  withList.push_back(0xEE);
  ASSERT_TRUE(plat::ReadWav(withList.data(), withList.size(), sound, error)) << error;
  EXPECT_EQ(sound.bytes, 200u);
  EXPECT_EQ(sound.samples[0], 1000 & 0xFF);

  // 8-bit stereo, with a part frame at the end (dropped).
  Bytes eight = wav;
  Put16(eight, 22, 2);
  Put16(eight, 32, 2);
  Put16(eight, 34, 8);
  Put32(eight, 40, 199);
  ASSERT_TRUE(plat::ReadWav(eight.data(), eight.size(), sound, error)) << error;
  EXPECT_EQ(sound.bytes, 198u);
}

TEST(SoundDataTest, RefusesWavFilesThatDoNotFit) {
  struct Case {
    const char* what;
    void (*change)(Bytes&);
    const char* reason;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "shorter than a RIFF header"},
      {"not RIFF", [](Bytes& b) { b[0] = 'X'; }, "not a RIFF WAVE"},
      {"not WAVE", [](Bytes& b) { b[8] = 'X'; }, "not a RIFF WAVE"},
      {"RIFF size past the end", [](Bytes& b) { Put32(b, 4, uint32_t(b.size())); }, "RIFF size"},
      {"RIFF size huge", [](Bytes& b) { Put32(b, 4, 0xFFFFFFFF); }, "RIFF size"},
      {"format chunk past the end", [](Bytes& b) { Put32(b, 16, 0x7FFFFFF0); }, "chunk size"},
      {"format chunk short", [](Bytes& b) { Put32(b, 16, 14); }, "shorter than 16"},
      {"data chunk past the end", [](Bytes& b) { Put32(b, 40, 201); }, "chunk size"},
      {"data chunk huge", [](Bytes& b) { Put32(b, 40, 0xFFFFFFFF); }, "chunk size"},
      {"no data", [](Bytes& b) { std::memcpy(&b[36], "junk", 4); }, "no data chunk"},
      {"no format", [](Bytes& b) { std::memcpy(&b[12], "junk", 4); }, "data chunk before"},
      {"not PCM", [](Bytes& b) { Put16(b, 20, 3); }, "not PCM"},
      {"no channels", [](Bytes& b) { Put16(b, 22, 0); }, "channels"},
      {"six channels", [](Bytes& b) { Put16(b, 22, 6); }, "channels"},
      {"24 bits", [](Bytes& b) { Put16(b, 34, 24); }, "bits"},
      {"rate 0", [](Bytes& b) { Put32(b, 24, 0); }, "rate"},
      {"rate huge", [](Bytes& b) { Put32(b, 24, 0xFFFFFFFF); }, "rate"},
      {"block alignment", [](Bytes& b) { Put16(b, 32, 0); }, "block alignment"},
      {"part frame only", [](Bytes& b) { Put32(b, 40, 1); }, "no samples"},
      {"cut inside the data", [](Bytes& b) { b.resize(100); }, "RIFF size"},
  };
  for (const Case& c : cases) {
    Bytes wav = GoodWav();
    c.change(wav);
    plat::PcmSound sound;
    std::string error;
    EXPECT_FALSE(plat::ReadWav(wav.data(), wav.size(), sound, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// A whole sound holds at most kMaxDecodedBytes of samples (25 minutes of 44.1 kHz stereo):
// a data chunk of exactly that is read, one frame more is refused before any buffer.
TEST(SoundDataTest, AWavHoldsSamplesUpToTheCeiling) {
  const Bytes good = GoodWav();
  const Bytes header(good.begin(), good.begin() + 44);
  for (const size_t bytes : {plat::kMaxDecodedBytes, plat::kMaxDecodedBytes + 2}) {
    // The samples are never read: the memory stays untouched.
    const size_t size = 44 + bytes;
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    Bytes head = header;
    Put32(head, 4, uint32_t(size - 8));
    Put32(head, 40, uint32_t(bytes));
    std::memcpy(data.get(), head.data(), head.size());
    plat::PcmSound sound;
    std::string error;
    const bool read = plat::ReadWav(data.get(), size, sound, error);
    if (bytes == plat::kMaxDecodedBytes) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(sound.bytes, bytes);
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(error.find("more samples than a whole sound may hold"), std::string::npos) << error;
    }
  }
}

TEST(SoundDataTest, DecodesOggWholeAndRefusesDamagedStreams) {
  const Bytes ogg = soundtools::MakeOgg(freesltest::Tone(441, 0.5, 2, 22050), 0.2f);
  plat::PcmSound sound;
  std::string error;
  ASSERT_TRUE(plat::DecodeOgg(ogg.data(), ogg.size(), sound, error)) << error;
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.sampleRate, 22050);
  EXPECT_EQ(sound.bytes, size_t(0.5 * 22050) * 4);

  EXPECT_FALSE(plat::DecodeOgg(ogg.data(), 100, sound, error)) << "cut inside the headers";
  Bytes damaged = ogg;
  for (size_t i = ogg.size() / 2; i < ogg.size(); i += 7) damaged[i] ^= 0x5A;
  // Damage past the headers either ends in a refusal or in fewer samples, never more.
  if (plat::DecodeOgg(damaged.data(), damaged.size(), sound, error)) {
    EXPECT_LE(sound.bytes, size_t(0.5 * 22050) * 4 + 4096);
  }
  const Bytes wav = GoodWav();
  EXPECT_FALSE(plat::DecodeOgg(wav.data(), wav.size(), sound, error));
  EXPECT_NE(error.find("not an Ogg Vorbis"), std::string::npos);
}

// Each format of the one table is read by name, whatever its case, by both paths: whole
// from memory and a part at a time; a name outside the table is refused by both.
TEST(SoundDataTest, EachFormatOfTheTableIsReadWholeAndInPartsByItsName) {
  const Bytes wav = GoodWav();
  const Bytes ogg = soundtools::MakeOgg(freesltest::Tone(441, 0.5, 2, 22050), 0.2f);
  struct Case {
    const char* name;
    const Bytes* file;
    int channels;
  };
  const Case cases[] = {{"WAV", &wav, 1}, {"wav", &wav, 1}, {"OGG", &ogg, 2}, {"Ogg", &ogg, 2}};
  EXPECT_EQ(std::vector<std::string>({"WAV", "OGG"}), plat::SoundFormatNames());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::PcmSound sound;
    std::string error;
    ASSERT_TRUE(plat::DecodeSound(c.name, c.file->data(), c.file->size(), sound, error)) << error;
    EXPECT_EQ(c.channels, sound.channels);
    struct Source {
      const Bytes* file;
      size_t at;
    } source{c.file, 0};
    const auto read = [](void* into, size_t bytes, void* from) {
      Source& s = *static_cast<Source*>(from);
      bytes = std::min(bytes, s.file->size() - s.at);
      std::memcpy(into, s.file->data() + s.at, bytes);
      s.at += bytes;
      return bytes;
    };
    const auto reader = plat::SoundReader::Open(c.name, read, &source, 0, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(c.channels, reader->Channels());
  }
  for (const char* unknown : {"MP3", "WA", "WAVE", ""}) {
    plat::PcmSound sound;
    std::string error;
    EXPECT_FALSE(plat::DecodeSound(unknown, wav.data(), wav.size(), sound, error)) << unknown;
    EXPECT_NE(std::string::npos, error.find("unknown sound format")) << unknown;
    const auto read = [](void*, size_t, void*) { return size_t(0); };
    EXPECT_FALSE(plat::SoundReader::Open(unknown, read, nullptr, 0, error)) << unknown;
  }
}

// Junk after the last page (a file padded to a size) is read once, after the samples: the
// decoder is not sent looking for the last page backwards from the end, which reads again
// all that follows at each step back (8 MB of junk: 524 MB read).
TEST(SoundDataTest, AnOggFilePaddedWithJunkIsReadOnce) {
  const Bytes ogg = soundtools::MakeOgg(freesltest::Tone(441, 0.5, 2, 22050), 0.2f);
  plat::PcmSound plain;
  std::string error;
  ASSERT_TRUE(plat::DecodeOgg(ogg.data(), ogg.size(), plain, error)) << error;
  Bytes padded = ogg;
  padded.resize(8 << 20, 0);
  plat::PcmSound sound;
  ASSERT_TRUE(plat::DecodeOgg(padded.data(), padded.size(), sound, error)) << error;
  EXPECT_EQ(sound.owned, plain.owned);
  EXPECT_LE(sound.dataRead, padded.size());
}

}  // namespace
