#include "compat/freesl/SoundData.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace plat {
namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool Refuse(std::string& error, const char* reason) {
  error = reason;
  return false;
}

// The Ogg reader's view of a block of memory, read from its start.
struct MemoryFile {
  const uint8_t* data;
  size_t size;
  size_t position;
  size_t read;
};

size_t MemoryRead(void* buffer, size_t size, size_t count, void* source) {
  MemoryFile& file = *static_cast<MemoryFile*>(source);
  if (size == 0) return 0;
  const size_t left = file.size - file.position;
  size_t bytes = count > left / size ? left / size * size : size * count;
  std::memcpy(buffer, file.data + file.position, bytes);
  file.position += bytes;
  file.read += bytes;
  return bytes / size;
}

}  // namespace

bool ReadWav(const uint8_t* data, size_t size, PcmSound& sound, std::string& error) {
  if (!data || size < 12) return Refuse(error, "WAV: shorter than a RIFF header");
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Refuse(error, "WAV: not a RIFF WAVE file");
  const uint32_t riffSize = U32(data + 4);
  if (riffSize < 4 || riffSize > size - 8) return Refuse(error, "WAV: RIFF size beyond the data");
  const size_t end = size_t(riffSize) + 8;

  const uint8_t* format = nullptr;
  size_t dataAt = 0, dataBytes = 0;
  bool haveData = false;
  for (size_t at = 12; at + 8 <= end;) {
    const uint32_t chunkSize = U32(data + at + 4);
    const size_t body = at + 8;
    if (chunkSize > end - body) return Refuse(error, "WAV: chunk size beyond the data");
    if (std::memcmp(data + at, "fmt ", 4) == 0 && !format) {
      if (chunkSize < 16) return Refuse(error, "WAV: format chunk shorter than 16 bytes");
      format = data + body;
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      if (!format) return Refuse(error, "WAV: data chunk before the format chunk");
      dataAt = body;
      dataBytes = chunkSize;
      haveData = true;
      break;
    }
    at = body + chunkSize + (chunkSize & 1);
  }
  if (!format) return Refuse(error, "WAV: no format chunk");
  if (!haveData) return Refuse(error, "WAV: no data chunk");

  const uint16_t tag = U16(format);
  const int channels = U16(format + 2);
  const uint32_t rate = U32(format + 4);
  const int blockAlign = U16(format + 12);
  const int bits = U16(format + 14);
  if (tag != 1) return Refuse(error, "WAV: not PCM samples");
  if (channels < 1 || channels > 2) return Refuse(error, "WAV: not 1 or 2 channels");
  if (bits != 8 && bits != 16) return Refuse(error, "WAV: not 8 or 16 bits a sample");
  if (rate < uint32_t(kMinSampleRate) || rate > uint32_t(kMaxSampleRate))
    return Refuse(error, "WAV: sample rate out of range");
  if (blockAlign != channels * bits / 8) return Refuse(error, "WAV: block alignment does not fit");
  const size_t frames = dataBytes / size_t(blockAlign);
  if (frames == 0) return Refuse(error, "WAV: no samples");
  if (frames > kMaxDecodedBytes / size_t(blockAlign))
    return Refuse(error, "WAV: more samples than a whole sound may hold");

  sound.channels = channels;
  sound.bitsPerSample = bits;
  sound.sampleRate = int(rate);
  sound.owned.clear();
  sound.samples = data + dataAt;
  sound.bytes = frames * size_t(blockAlign);
  return true;
}

bool DecodeOgg(const uint8_t* data, size_t size, PcmSound& sound, std::string& error) {
  if (!data || size == 0) return Refuse(error, "OGG: no data");
  MemoryFile file{data, size, 0, 0};
  // Without a seek function the decoder reads the data once from its start: given one, it
  // first reads backwards from the end for the last page, in time that grows with the
  // square of any junk after it.
  const ov_callbacks callbacks{MemoryRead, nullptr, nullptr, nullptr};
  OggVorbis_File vorbis;
  if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0)
    return Refuse(error, "OGG: not an Ogg Vorbis stream");
  const vorbis_info* info = ov_info(&vorbis, -1);
  bool ok = true;
  if (!info || info->channels < 1 || info->channels > 2) {
    ok = Refuse(error, "OGG: not 1 or 2 channels");
  } else if (info->rate < kMinSampleRate || info->rate > kMaxSampleRate) {
    ok = Refuse(error, "OGG: sample rate out of range");
  }
  std::vector<uint8_t> pcm;
  if (ok) {
    const int channels = info->channels;
    const long rate = info->rate;
    char block[16384];
    int section = 0;
    for (;;) {
      const long got = ov_read(&vorbis, block, sizeof block, 0, 2, 1, &section);
      if (got == OV_HOLE) continue;
      if (got < 0) {
        ok = Refuse(error, "OGG: damaged stream");
        break;
      }
      if (got == 0) break;
      // Every logical stream of a chained file has to keep the first one's layout.
      const vorbis_info* now = ov_info(&vorbis, -1);
      if (!now || now->channels != channels || now->rate != rate) {
        ok = Refuse(error, "OGG: the layout changes inside the file");
        break;
      }
      if (pcm.size() + size_t(got) > kMaxDecodedBytes) {
        ok = Refuse(error, "OGG: decodes to more samples than a whole sound may hold");
        break;
      }
      pcm.insert(pcm.end(), block, block + got);
    }
    const size_t frameBytes = size_t(channels) * 2;
    if (ok) pcm.resize(pcm.size() / frameBytes * frameBytes);
    if (ok && pcm.empty()) ok = Refuse(error, "OGG: no samples");
    if (ok) {
      sound.channels = channels;
      sound.bitsPerSample = 16;
      sound.sampleRate = int(rate);
    }
  }
  ov_clear(&vorbis);
  sound.dataRead = file.read;
  if (!ok) return false;
  sound.owned = std::move(pcm);
  sound.samples = sound.owned.data();
  sound.bytes = sound.owned.size();
  return true;
}

}  // namespace plat
