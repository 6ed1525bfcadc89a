// Reads arbitrary bytes as a whole WAV file and as a whole Ogg Vorbis file, the way
// content packs hand sound files to the audio layer, and touches every sample byte the
// readers answer with (the address sanitizer sees any read past the data).

#include <cstddef>
#include <cstdint>
#include <string>

#include "compat/freesl/SoundData.h"

namespace {

void Touch(const plat::PcmSound& sound) {
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < sound.bytes; ++i) sum = uint8_t(sum + sound.samples[i]);
  const size_t frame = size_t(sound.channels) * size_t(sound.bitsPerSample / 8);
  if (frame == 0 || sound.bytes % frame != 0 || sound.bytes == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::PcmSound sound;
  std::string error;
  if (plat::ReadWav(data, size, sound, error)) {
    if (sound.samples < data || sound.samples + sound.bytes > data + size) __builtin_trap();
    Touch(sound);
  }
  plat::PcmSound decoded;
  if (plat::DecodeOgg(data, size, decoded, error)) Touch(decoded);
  return 0;
}
