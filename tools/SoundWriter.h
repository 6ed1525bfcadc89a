#pragma once
// Sound files from samples: RIFF WAVE with 16-bit PCM, and Ogg Vorbis through
// libvorbisenc. The demo's sound generator and the tests make their files with it.

#include <cstdint>
#include <string>
#include <vector>

namespace soundtools {

// Interleaved 16-bit samples.
struct Samples {
  int channels = 1;
  int rate = 22050;
  std::vector<int16_t> values;
};

std::vector<uint8_t> MakeWav(const Samples& samples);
// Variable bit rate at the quality given (-0.1 .. 1.0); the stream's serial number is
// fixed, so the same samples give the same bytes with the same library. A `comment` that is
// not empty is written into the comment header (as a tag would be).
std::vector<uint8_t> MakeOgg(const Samples& samples, float quality,
                             const std::string& comment = std::string());

// A sample from -1 .. 1 (clipped).
int16_t ToSample(double value);

}  // namespace soundtools
