#pragma once
// The demo's sounds, made from tones and seeded noise: the interface click and chime,
// the atmosphere loop, the environment hum, the conversation screen's two sounds (mono
// 16-bit WAV) and two short music tracks (stereo Ogg Vorbis). The same build always
// makes the same files.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/SoundWriter.h"

namespace demosounds {

struct SoundFile {
  std::string path;  // below the demo folder, e.g. "Assets/Sounds/click.wav"
  soundtools::Samples samples;
  bool ogg = false;
  std::vector<uint8_t> bytes;
};

std::vector<SoundFile> MakeDemoSoundFiles();

}  // namespace demosounds
