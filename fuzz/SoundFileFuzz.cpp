// Reads arbitrary bytes as a whole file of each sound format the audio layer reads (WAV,
// Ogg Vorbis), the way content packs hand sound files to it, and touches every sample
// byte the readers answer with (the address sanitizer sees any read past the data). Then
// reads them as a file the layer fills a buffer from while the sound plays: opened
// without its length, its samples taken in parts of the sizes the first bytes choose, to
// the per-sound ceiling, asking whether it is at its end between parts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compat/freesl/SoundData.h"

namespace {

void Touch(const plat::PcmSound& sound) {
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < sound.bytes; ++i) sum = uint8_t(sum + sound.samples[i]);
  const size_t frame = size_t(sound.channels) * size_t(sound.bitsPerSample / 8);
  if (frame == 0 || sound.bytes % frame != 0 || sound.bytes == 0) __builtin_trap();
}

// The file as the layer's read callbacks give it: in pieces of at most `piece` bytes.
struct File {
  const uint8_t* data;
  size_t size;
  size_t position;
  size_t piece;
};

size_t Read(void* into, size_t bytes, void* source) {
  File& file = *static_cast<File*>(source);
  bytes = std::min({bytes, file.size - file.position, file.piece});
  std::memcpy(into, file.data + file.position, bytes);
  file.position += bytes;
  return bytes;
}

void ReadInParts(const uint8_t* data, size_t size, const char* format, size_t piece, size_t part) {
  File file{data, size, 0, piece};
  std::string error;
  std::unique_ptr<plat::SoundReader> reader =
      plat::SoundReader::Open(format, Read, &file, 0, error);
  if (!reader) return;
  const size_t frame = reader->FrameBytes();
  if (frame == 0 || reader->SampleRate() < plat::kMinSampleRate) __builtin_trap();
  // The layer asks for a frame at the least, and gets whole frames.
  part = std::max(part, frame) / frame * frame;
  std::vector<uint8_t> samples;
  size_t total = 0;
  while (total < plat::kMaxDecodedBytes) {
    samples.clear();
    if (!reader->Read(samples, part, error)) break;
    // Short of what was asked only at the end or where the data is refused.
    if (samples.size() % frame != 0 || samples.size() > part) __builtin_trap();
    if (samples.size() < part && !reader->AtEnd()) __builtin_trap();
    volatile uint8_t sum = 0;
    for (uint8_t byte : samples) sum = uint8_t(sum + byte);
    total += samples.size();
    if (reader->AtEnd()) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> formats = plat::SoundFormatNames();
  // The sizes of the pieces and parts come from the first two bytes.
  const size_t piece = size > 0 ? size_t(data[0]) * 61 + 1 : 1;
  const size_t part = size > 1 ? size_t(data[1]) * 97 + 1 : 4096;
  for (const std::string& format : formats) {
    plat::PcmSound sound;
    std::string error;
    if (plat::DecodeSound(format.c_str(), data, size, sound, error)) {
      // The samples lie in the data given (read in place) or in what the reader decoded.
      const bool inData = sound.samples >= data && sound.samples + sound.bytes <= data + size;
      const bool inOwned = sound.samples == sound.owned.data() && sound.bytes == sound.owned.size();
      if (!inData && !inOwned) __builtin_trap();
      Touch(sound);
    }
    ReadInParts(data, size, format.c_str(), piece, part);
  }
  return 0;
}
