#include "compat/freesl/SoundData.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

bool IsFormat(const char* format, const char* name) {
  if (!format || std::strlen(format) != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(format[i])) != name[i]) return false;
  }
  return true;
}

// A block of memory read from its start.
struct MemoryFile {
  const uint8_t* data;
  size_t size;
  size_t position;
};

// Reads until `bytes` are read or the file ends: a read function may give fewer bytes
// than asked before its end.
size_t ReadFully(SoundReader::ReadFunction read, void* source, uint8_t* into, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    const size_t got = read(into + done, bytes - done, source);
    if (got == 0) break;
    done += std::min(got, bytes - done);
  }
  return done;
}

size_t MemoryRead(void* into, size_t bytes, void* source) {
  MemoryFile& file = *static_cast<MemoryFile*>(source);
  bytes = std::min(bytes, file.size - file.position);
  std::memcpy(into, file.data + file.position, bytes);
  file.position += bytes;
  return bytes;
}

// The file before the first sample, read through the read function: at most
// kMaxStreamReadBytes in all.
class HeaderSource {
 public:
  HeaderSource(SoundReader::ReadFunction read, void* source) : m_read(read), m_source(source) {}
  // Exactly `bytes` bytes, or false.
  bool Take(void* into, size_t bytes) {
    if (bytes > kMaxStreamReadBytes - m_taken) {
      m_overRead = true;
      return false;
    }
    const size_t got = ReadFully(m_read, m_source, static_cast<uint8_t*>(into), bytes);
    m_taken += got;
    return got == bytes;
  }
  bool Skip(size_t bytes) {
    uint8_t scratch[4096];
    while (bytes > 0) {
      const size_t step = std::min(bytes, sizeof scratch);
      if (!Take(scratch, step)) return false;
      bytes -= step;
    }
    return true;
  }
  bool OverRead() const { return m_overRead; }

 private:
  SoundReader::ReadFunction m_read;
  void* m_source;
  size_t m_taken = 0;
  bool m_overRead = false;
};

// What a WAV file's header says of its samples.
struct WavLayout {
  int channels = 0;
  int bits = 0;
  uint32_t rate = 0;
  size_t bytes = 0;  // whole frames, at least one, at most kMaxDecodedBytes
};

// Walks the RIFF chunks up to the data chunk, leaving the source at its first sample.
bool ReadWavHeader(HeaderSource& in, size_t size, WavLayout& layout, std::string& error) {
  uint8_t riff[12];
  if ((size != 0 && size < 12) || !in.Take(riff, sizeof riff))
    return Refuse(error, "WAV: shorter than a RIFF header");
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return Refuse(error, "WAV: not a RIFF WAVE file");
  const uint32_t riffSize = U32(riff + 4);
  if (riffSize < 4 || (size != 0 && riffSize > size - 8))
    return Refuse(error, "WAV: RIFF size beyond the data");
  const size_t end = size_t(riffSize) + 8;

  uint8_t format[16];
  bool haveFormat = false, haveData = false;
  size_t dataBytes = 0;
  for (size_t at = 12; at + 8 <= end;) {
    uint8_t chunk[8];
    if (!in.Take(chunk, sizeof chunk)) break;
    const uint32_t chunkSize = U32(chunk + 4);
    const size_t body = at + 8;
    if (chunkSize > end - body) return Refuse(error, "WAV: chunk size beyond the data");
    size_t skip = chunkSize;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (chunkSize < 16) return Refuse(error, "WAV: format chunk shorter than 16 bytes");
      if (!in.Take(format, sizeof format)) break;
      haveFormat = true;
      skip -= 16;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Refuse(error, "WAV: data chunk before the format chunk");
      dataBytes = chunkSize;
      haveData = true;
      break;
    }
    at = body + chunkSize + (chunkSize & 1);
    if (at + 8 <= end && !in.Skip(skip + (chunkSize & 1))) break;
  }
  if (in.OverRead()) return Refuse(error, "WAV: more than 16 MB before its samples");
  if (!haveFormat) return Refuse(error, "WAV: no format chunk");
  if (!haveData) return Refuse(error, "WAV: no data chunk");

  const uint16_t tag = U16(format);
  layout.channels = U16(format + 2);
  layout.rate = U32(format + 4);
  const int blockAlign = U16(format + 12);
  layout.bits = U16(format + 14);
  if (tag != 1) return Refuse(error, "WAV: not PCM samples");
  if (layout.channels < 1 || layout.channels > 2) return Refuse(error, "WAV: not 1 or 2 channels");
  if (layout.bits != 8 && layout.bits != 16) return Refuse(error, "WAV: not 8 or 16 bits a sample");
  if (layout.rate < uint32_t(kMinSampleRate) || layout.rate > uint32_t(kMaxSampleRate))
    return Refuse(error, "WAV: sample rate out of range");
  if (blockAlign != layout.channels * layout.bits / 8)
    return Refuse(error, "WAV: block alignment does not fit");
  const size_t frames = dataBytes / size_t(blockAlign);
  if (frames == 0) return Refuse(error, "WAV: no samples");
  if (frames > kMaxDecodedBytes / size_t(blockAlign))
    return Refuse(error, "WAV: more samples than a whole sound may hold");
  layout.bytes = frames * size_t(blockAlign);
  return true;
}

// A WAV file's samples as they are stored. A file that ends before its data chunk does
// ends there, at a whole frame.
class WavReader : public SoundReader {
 public:
  WavReader(ReadFunction read, void* source, const WavLayout& layout)
      : m_read(read), m_source(source), m_left(layout.bytes) {
    m_channels = layout.channels;
    m_bits = layout.bits;
    m_rate = int(layout.rate);
  }
  bool Read(std::vector<uint8_t>& out, size_t bytes, std::string&,
            const std::atomic<bool>* cancel) override {
    const size_t frame = FrameBytes();
    size_t wanted = std::min(bytes / frame * frame, m_left);
    while (wanted > 0 && !(cancel && cancel->load())) {
      // A piece at a time, so that a cancel is seen soon.
      const size_t step = std::min<size_t>(wanted, 256 << 10);
      const size_t at = out.size();
      out.resize(at + step);
      const size_t got = ReadFully(m_read, m_source, out.data() + at, step);
      out.resize(at + got / frame * frame);
      m_left -= got / frame * frame;
      wanted -= got / frame * frame;
      if (got < step) {
        m_left = 0;
        break;
      }
    }
    return true;
  }
  bool AtEnd() override { return m_left == 0; }

 private:
  ReadFunction m_read;
  void* m_source;
  size_t m_left;
};

// An Ogg Vorbis file decoded to 16-bit samples. Without a seek function the decoder reads
// the file once from its start: given one, it first reads backwards from the end for the
// last page, in time that grows with the square of any junk after it.
class OggReader : public SoundReader {
 public:
  OggReader(ReadFunction read, void* source) : m_read(read), m_source(source) {}
  ~OggReader() override {
    if (m_open) ov_clear(&m_vorbis);
  }

  bool Open(std::string& error) {
    const ov_callbacks callbacks{&OggReader::VorbisRead, nullptr, nullptr, nullptr};
    m_budget = kMaxStreamReadBytes;
    if (ov_open_callbacks(this, &m_vorbis, nullptr, 0, callbacks) != 0) {
      return Refuse(error, m_overRead ? "OGG: more than 16 MB before its samples"
                                      : "OGG: not an Ogg Vorbis stream");
    }
    m_open = true;
    m_budget = size_t(-1);
    const vorbis_info* info = ov_info(&m_vorbis, -1);
    if (!info || info->channels < 1 || info->channels > 2)
      return Refuse(error, "OGG: not 1 or 2 channels");
    if (info->rate < kMinSampleRate || info->rate > kMaxSampleRate)
      return Refuse(error, "OGG: sample rate out of range");
    m_channels = info->channels;
    m_bits = 16;
    m_rate = int(info->rate);
    return true;
  }

  bool Read(std::vector<uint8_t>& out, size_t bytes, std::string& error,
            const std::atomic<bool>* cancel) override {
    bytes = bytes / FrameBytes() * FrameBytes();
    size_t taken = std::min(bytes, m_pending.size());
    out.insert(out.end(), m_pending.begin(), m_pending.begin() + std::ptrdiff_t(taken));
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(taken));
    while (taken < bytes && !(cancel && cancel->load())) {
      if (!DecodeBlock()) break;
      const size_t more = std::min(bytes - taken, m_pending.size());
      out.insert(out.end(), m_pending.begin(), m_pending.begin() + std::ptrdiff_t(more));
      m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(more));
      taken += more;
    }
    if (!m_failure.empty() && m_pending.empty()) return Refuse(error, m_failure.c_str());
    return true;
  }

  bool AtEnd() override { return m_pending.empty() && !DecodeBlock(); }

 private:
  static size_t VorbisRead(void* buffer, size_t size, size_t count, void* source) {
    OggReader& reader = *static_cast<OggReader*>(source);
    if (size == 0 || count == 0) return 0;
    const size_t wanted = std::min(size * count, reader.m_budget);
    if (wanted == 0) {
      // The decoder takes a failed read, not the end of the file.
      reader.m_overRead = true;
      errno = EFBIG;
      return 0;
    }
    const size_t got = reader.m_read(buffer, wanted, reader.m_source);
    if (reader.m_budget != size_t(-1)) reader.m_budget -= got;
    return got / size;
  }

  // Decodes the next block into the pending samples; false at the end or on damage.
  bool DecodeBlock() {
    if (m_ended) return false;
    char block[16384];
    for (;;) {
      int section = 0;
      const long got = ov_read(&m_vorbis, block, sizeof block, 0, 2, 1, &section);
      if (got == OV_HOLE) continue;
      if (got < 0) {
        m_failure = "OGG: damaged stream";
        m_ended = true;
        return false;
      }
      if (got == 0) {
        m_ended = true;
        return false;
      }
      // Every logical stream of a chained file has to keep the first one's layout.
      const vorbis_info* now = ov_info(&m_vorbis, -1);
      if (!now || now->channels != m_channels || now->rate != m_rate) {
        m_failure = "OGG: the layout changes inside the file";
        m_ended = true;
        return false;
      }
      m_pending.insert(m_pending.end(), block,
                       block + got / long(FrameBytes()) * long(FrameBytes()));
      return true;
    }
  }

  ReadFunction m_read;
  void* m_source;
  OggVorbis_File m_vorbis{};
  bool m_open = false;
  bool m_ended = false;
  size_t m_budget = 0;
  bool m_overRead = false;
  std::vector<uint8_t> m_pending;
};

std::unique_ptr<SoundReader> OpenWav(SoundReader::ReadFunction read, void* source, size_t size,
                                     std::string& error) {
  HeaderSource in(read, source);
  WavLayout layout;
  if (!ReadWavHeader(in, size, layout, error)) return nullptr;
  return std::make_unique<WavReader>(read, source, layout);
}

std::unique_ptr<SoundReader> OpenOgg(SoundReader::ReadFunction read, void* source, size_t,
                                     std::string& error) {
  auto reader = std::make_unique<OggReader>(read, source);
  if (!reader->Open(error)) return nullptr;
  return reader;
}

// The sound formats, by the name a file's extension gives (compared without case): how a
// file of the format is opened to be read a part at a time, and how one held whole in
// memory is decoded. Both of the layer's paths, and the fuzz target, read this table.
struct SoundFormat {
  const char* name;
  std::unique_ptr<SoundReader> (*open)(SoundReader::ReadFunction read, void* source, size_t size,
                                       std::string& error);
  bool (*decode)(const uint8_t* data, size_t size, PcmSound& sound, std::string& error);
};
const SoundFormat kSoundFormats[] = {
    {"WAV", OpenWav, ReadWav},
    {"OGG", OpenOgg, DecodeOgg},
};

const SoundFormat* FindFormat(const char* format, std::string& error) {
  for (const SoundFormat& known : kSoundFormats) {
    if (IsFormat(format, known.name)) return &known;
  }
  error = std::string("unknown sound format \"") + (format ? format : "") + "\"";
  return nullptr;
}

}  // namespace

std::vector<std::string> SoundFormatNames() {
  std::vector<std::string> names;
  for (const SoundFormat& known : kSoundFormats) names.push_back(known.name);
  return names;
}

std::unique_ptr<SoundReader> SoundReader::Open(const char* format, ReadFunction read, void* source,
                                               size_t size, std::string& error) {
  const SoundFormat* known = FindFormat(format, error);
  return known ? known->open(read, source, size, error) : nullptr;
}

bool DecodeSound(const char* format, const uint8_t* data, size_t size, PcmSound& sound,
                 std::string& error) {
  const SoundFormat* known = FindFormat(format, error);
  return known && known->decode(data, size, sound, error);
}

bool ReadWav(const uint8_t* data, size_t size, PcmSound& sound, std::string& error) {
  if (!data || size < 12) return Refuse(error, "WAV: shorter than a RIFF header");
  MemoryFile file{data, size, 0};
  HeaderSource in(MemoryRead, &file);
  WavLayout layout;
  if (!ReadWavHeader(in, size, layout, error)) return false;
  sound.channels = layout.channels;
  sound.bitsPerSample = layout.bits;
  sound.sampleRate = int(layout.rate);
  sound.owned.clear();
  sound.samples = data + file.position;
  sound.bytes = layout.bytes;
  return true;
}

bool DecodeOgg(const uint8_t* data, size_t size, PcmSound& sound, std::string& error) {
  if (!data || size == 0) return Refuse(error, "OGG: no data");
  MemoryFile file{data, size, 0};
  std::unique_ptr<SoundReader> reader = SoundReader::Open("OGG", MemoryRead, &file, size, error);
  std::vector<uint8_t> pcm;
  bool ok = reader && reader->Read(pcm, kMaxDecodedBytes, error);
  if (ok && !reader->AtEnd())
    ok = Refuse(error, "OGG: decodes to more samples than a whole sound may hold");
  if (ok && !reader->Failure().empty()) ok = Refuse(error, reader->Failure().c_str());
  if (ok && pcm.empty()) ok = Refuse(error, "OGG: no samples");
  if (ok) {
    sound.channels = reader->Channels();
    sound.bitsPerSample = 16;
    sound.sampleRate = reader->SampleRate();
  }
  reader.reset();
  sound.dataRead = file.position;
  if (!ok) return false;
  sound.owned = std::move(pcm);
  sound.samples = sound.owned.data();
  sound.bytes = sound.owned.size();
  return true;
}

}  // namespace plat
