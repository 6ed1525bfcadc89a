#pragma once
// The readers of whole sound files held in memory: RIFF WAVE with PCM samples and Ogg
// Vorbis. Both treat their input as untrusted: every size is checked against the data,
// and what does not fit is refused with a one-line reason. And what reading a streamed Ogg
// Vorbis file may cost.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compat/freesl/FreeSL.h"

namespace plat {

// 16-bit or 8-bit interleaved PCM samples and their layout.
struct PcmSound {
  int channels = 0;                  // 1 or 2
  int bitsPerSample = 0;             // 8 (unsigned) or 16 (signed, little-endian)
  int sampleRate = 0;                // kMinSampleRate .. kMaxSampleRate
  const uint8_t* samples = nullptr;  // inside the data given to ReadWav, or in owned
  size_t bytes = 0;                  // a whole number of frames, at least one
  std::vector<uint8_t> owned;        // the decoded samples of DecodeOgg
  size_t dataRead = 0;               // the bytes of data DecodeOgg read: about their length
};

constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 192000;
// The most bytes of samples a whole sound holds (the library's buffer ceiling). Ogg Vorbis
// is decoded whole for effects, and a small file can claim a very long stream: decoding
// stops and refuses past it.
constexpr size_t kMaxDecodedBytes = kFslMaxBufferBytes;
// A stream is opened from its start without looking for its end (which the decoder finds by
// reading backwards from the end of the file, in time that grows with the square of any
// junk after the last page), and started again from its start to loop. Opening it reads
// its three headers (a few kilobytes; a comment with a cover picture, a few megabytes), and
// each refill a quarter of a second of sound (with the headers of a next link, or the junk
// after the last page): at most this many bytes each. The decoder gathers a header in memory
// in time that grows with the square of its length (16 MB: 0.2 s, 64 MB: 1.5 s); an opening
// that reads more is refused, and a refill that reads more ends the stream there.
constexpr size_t kMaxStreamReadBytes = size_t(16) << 20;

// A sound file read from its start a part at a time, through a read function: its layout
// when it is opened, then its samples, as much as each call asks for. The whole-file
// readers below and the buffers the layer fills while a sound plays read through it.
class SoundReader {
 public:
  // Reads up to `bytes` bytes of the file into `into`; the bytes read (0 at the end or on a
  // failure).
  using ReadFunction = size_t (*)(void* into, size_t bytes, void* source);

  virtual ~SoundReader() = default;
  // A reader of the format (a name of SoundFormatNames, compared without case) with the
  // file's layout read, or null with the reason. At most kMaxStreamReadBytes of the file
  // are read before its first sample. `size` is the file's length when it is known (a
  // whole file in memory), checked against what its header claims; 0 when it is not.
  static std::unique_ptr<SoundReader> Open(const char* format, ReadFunction read, void* source,
                                           size_t size, std::string& error);

  int Channels() const { return m_channels; }
  int BitsPerSample() const { return m_bits; }
  int SampleRate() const { return m_rate; }
  size_t FrameBytes() const { return size_t(m_channels) * size_t(m_bits / 8); }
  // Appends up to `bytes` bytes of samples (whole frames) to `out`. False when the data
  // is refused (damaged, or its layout changes), with the reason; the samples before the
  // damage are appended. Stops early, with true, once `cancel` is set.
  virtual bool Read(std::vector<uint8_t>& out, size_t bytes, std::string& error,
                    const std::atomic<bool>* cancel = nullptr) = 0;
  // No samples are left. It may read ahead to know (an Ogg Vorbis file's next block is
  // decoded and kept for the next Read); a refusal found so is kept in Failure.
  virtual bool AtEnd() = 0;
  // Why the samples ended early, or empty.
  const std::string& Failure() const { return m_failure; }

 protected:
  int m_channels = 0;
  int m_bits = 0;
  int m_rate = 0;
  std::string m_failure;
};

// A RIFF WAVE file: the RIFF size within the data, chunks walked within it (odd sizes
// padded), a "fmt " chunk of at least 16 bytes before the "data" chunk, format 1 (PCM),
// 1 or 2 channels, 8 or 16 bits, a rate in range, a block alignment of channels x bytes,
// and a data chunk that lies within the data and holds at least one frame (a trailing
// part frame is dropped) and at most kMaxDecodedBytes. The samples point into the given
// data.
bool ReadWav(const uint8_t* data, size_t size, PcmSound& sound, std::string& error);

// An Ogg Vorbis file decoded whole to 16-bit samples: 1 or 2 channels, a rate in range,
// at least one frame and at most kMaxDecodedBytes.
bool DecodeOgg(const uint8_t* data, size_t size, PcmSound& sound, std::string& error);

// The sound formats the layer reads, by the names a file's extension gives them ("WAV",
// "OGG"): one table in SoundData.cpp, which SoundReader::Open and DecodeSound read.
std::vector<std::string> SoundFormatNames();

// A whole file of the format (a name of SoundFormatNames, compared without case) held in
// memory, read or decoded as its reader above does it; false with the reason, an unknown
// format's included.
bool DecodeSound(const char* format, const uint8_t* data, size_t size, PcmSound& sound,
                 std::string& error);

}  // namespace plat
