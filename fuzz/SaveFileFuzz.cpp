// Parses arbitrary bytes as a save file (header, length and checksum checks,
// payload into a bit stream), then reads the bytes as a bit stream the way the
// save-game and network readers do: single bits, byte runs whose lengths come
// from the data, read-position moves. A payload that loads must save to the
// same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "foundation/SaveFile.h"

namespace {

void ReadLikeAReader(const uint8_t* data, size_t size) {
  cBitStream stream;
  stream.WriteBytes(data, static_cast<int>(size));
  static unsigned char buffer[4096];
  for (int step = 0; step < 256 && stream.IsGood(); ++step) {
    uint32_t op = 0;
    stream.ReadBytes(&op, 1);
    switch (op % 4) {
      case 0:
        stream.ReadBit();
        break;
      case 1: {
        // A length taken from the data, as string and collection readers do.
        int32_t length = 0;
        stream.ReadBytes(&length, 4);
        const int bounded = static_cast<int>(static_cast<uint32_t>(length) % sizeof buffer);
        const int before = stream.GetReadPos();
        const bool fits = stream.IsGood() && bounded * 8 <= stream.GetBitsLeft();
        const int read = stream.ReadBytes(buffer, bounded);
        if (fits != (read == bounded * 8) && bounded != 0) __builtin_trap();
        if (!fits && stream.GetReadPos() != before) __builtin_trap();
        break;
      }
      case 2: {
        int32_t position = 0;
        stream.ReadBytes(&position, 2);
        stream.SetReadPos(position);
        break;
      }
      default:
        stream.ReadBytes(buffer, static_cast<int>(op % 16));
        break;
    }
    if (stream.GetReadPos() > stream.GetSize()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Assertion reports of damaged input would flood the output.
  xSetDebugOutputSink([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cBitStream stream;
  const int loaded = SaveFile::ReadImage(data, size, stream);
  SaveFile::TakeCorruptFlag();
  if (loaded != 0) {
    if (static_cast<size_t>(loaded) != size) __builtin_trap();
    const std::vector<unsigned char> image = SaveFile::MakeImage(stream);
    if (image.size() != size || std::memcmp(image.data(), data, size) != 0) __builtin_trap();
  }
  ReadLikeAReader(data, size);
  return 0;
}
