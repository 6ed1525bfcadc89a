#pragma once
// Shared by the audio layer's tests: file functions over the C library's streams, an
// error callback that keeps what it is told, sound data made from tones, and the
// loudness of rendered stereo blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "compat/freesl/FreeSL.h"
#include "tools/SoundWriter.h"

namespace freesltest {

inline void* Open(const char* name, const char* mode) { return std::fopen(name, mode); }
inline int Close(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }
inline size_t Read(void* buffer, size_t size, size_t count, void* file) {
  return std::fread(buffer, 1, size * count, static_cast<std::FILE*>(file));
}
inline long Tell(void* file) { return std::ftell(static_cast<std::FILE*>(file)); }
inline int Seek(void* file, long offset, int origin) {
  return std::fseek(static_cast<std::FILE*>(file), offset, origin) == 0 ? 0 : -1;
}
inline FSLio_callbacks StdioCallbacks() { return FSLio_callbacks{Open, Close, Read, Tell, Seek}; }

// What the error callback was told, "error: text" or "warning: text".
struct Messages {
  std::mutex mutex;
  std::vector<std::string> lines;
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};
inline Messages& TheMessages() {
  static Messages messages;
  return messages;
}
inline void Collect(const char* text, bool error) {
  std::lock_guard<std::mutex> lock(TheMessages().mutex);
  TheMessages().lines.push_back(std::string(error ? "error: " : "warning: ") + text);
}

// A sine tone of that many seconds (stereo: the same tone on both sides, the right one
// at rightScale of the left).
inline soundtools::Samples Tone(double frequency, double seconds, int channels = 1,
                                int rate = 44100, double rightScale = 1.0) {
  soundtools::Samples samples;
  samples.channels = channels;
  samples.rate = rate;
  const size_t frames = size_t(seconds * rate);
  for (size_t i = 0; i < frames; ++i) {
    const double v = 0.5 * std::sin(6.283185307179586 * frequency * double(i) / rate);
    samples.values.push_back(soundtools::ToSample(v));
    if (channels == 2) samples.values.push_back(soundtools::ToSample(v * rightScale));
  }
  return samples;
}

// A folder of this process's own for the files the tests write (removed at exit): the
// test programs of other builds may run at the same time and write the same names.
inline const std::string& ScratchFolder() {
  struct Folder {
    std::string path;
    Folder() {
      std::string pattern = ::testing::TempDir() + "vantrell-freesl-XXXXXX";
      if (mkdtemp(&pattern[0])) path = pattern + "/";
    }
    ~Folder() {
      if (!path.empty()) std::filesystem::remove_all(path);
    }
  };
  static Folder folder;
  return folder.path;
}

inline std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ScratchFolder() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

// Root mean square of one side (0 left, 1 right) of interleaved stereo samples.
inline double Rms(const std::vector<int16_t>& stereo, int side, size_t from = 0,
                  size_t to = size_t(-1)) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = from * 2 + size_t(side); i < stereo.size() && i / 2 < to; i += 2, ++count)
    sum += double(stereo[i]) * stereo[i];
  return count ? std::sqrt(sum / double(count)) : 0.0;
}

}  // namespace freesltest
