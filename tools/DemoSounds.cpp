/*
 * Synthesises six mono effects and two stereo tunes at 22050 samples a second. Each generator
 * computes its sound sample by sample from sines, decays and, for the click and the wind, seeded
 * noise; Wav or Ogg then encodes it and adds the path, and MakeDemoSoundFiles collects the
 * results. Each noise source is local with a fixed seed, so the order of the calls doesn't change
 * a sound.
 */
#include "tools/DemoSounds.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace demosounds {
namespace {

using soundtools::Samples;
using soundtools::ToSample;

constexpr double kTwoPi = 6.283185307179586;

// A small seeded generator, so the noise is the same on every machine.
class Noise {
 public:
  explicit Noise(uint32_t seed) : m_state(seed) {}
  double Next() {  // -1 .. 1
    m_state = m_state * 1664525u + 1013904223u;
    // Drops the low 8 bits, which repeat soonest in this kind of generator, and keeps 24: 0 to
    // 2^24 - 1 over 2^23, less 1, runs from -1 to just under 1.
    return double(m_state >> 8) / double(1u << 23) - 1.0;
  }

 private:
  uint32_t m_state;
};

Samples Mono(int rate, double seconds) {
  Samples samples;
  samples.channels = 1;
  samples.rate = rate;
  samples.values.resize(size_t(rate * seconds));
  return samples;
}

Samples Click() {
  Samples s = Mono(22050, 0.04);
  Noise noise(7);
  for (size_t i = 0; i < s.values.size(); ++i) {
    const double t = double(i) / s.rate;
    // By the end, at 0.04 s, this is down to about 0.008, so the cut is hardly heard.
    const double envelope = std::exp(-t * 120.0);
    s.values[i] = ToSample(envelope * (0.5 * std::sin(kTwoPi * 2000.0 * t) + 0.3 * noise.Next()));
  }
  return s;
}

Samples Chime() {
  Samples s = Mono(22050, 0.8);
  for (size_t i = 0; i < s.values.size(); ++i) {
    const double t = double(i) / s.rate;
    // Rises from 0 over 5 ms, about 110 samples, to soften the start; the upper tone then dies
    // faster than the lower.
    const double attack = std::min(1.0, t / 0.005);
    const double v = 0.45 * std::sin(kTwoPi * 880.0 * t) * std::exp(-t * 4.0) +
                     0.25 * std::sin(kTwoPi * 1320.0 * t) * std::exp(-t * 6.0);
    s.values[i] = ToSample(attack * v);
  }
  return s;
}

// Wind: low-passed noise that swells and falls once over the loop; its start and end
// meet, so it loops without a seam.
Samples Wind() {
  Samples s = Mono(22050, 4.0);
  Noise noise(11);
  // Two one-pole low-pass filters in a row, each moving a twentieth of the way to its input per
  // sample.
  double low = 0.0, lower = 0.0;
  // Run the filter over one loop first, so the loop starts in its settled state.
  for (size_t pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < s.values.size(); ++i) {
      low += 0.05 * (noise.Next() - low);
      lower += 0.05 * (low - lower);
      const double t = double(i) / double(s.values.size());
      const double swell = 0.6 + 0.4 * std::sin(kTwoPi * t);
      if (pass == 1) s.values[i] = ToSample(3.0 * lower * swell);
    }
  }
  // The last 20 ms fade into the first samples' values.
  const size_t blend = size_t(s.rate) / 50;
  for (size_t i = 0; i < blend; ++i) {
    const double k = double(i + 1) / double(blend);
    int16_t& v = s.values[s.values.size() - blend + i];
    v = int16_t(std::lround(v * (1.0 - k) + s.values[i] * k));
  }
  return s;
}

// An environment hum of whole cycles, so it loops without a seam.
Samples Hum() {
  Samples s = Mono(22050, 1.0);
  for (size_t i = 0; i < s.values.size(); ++i) {
    // A new length or pitch must keep seconds times frequency whole, as 110 and 220 are here.
    const double t = double(i) / s.rate;
    s.values[i] =
        ToSample(0.3 * std::sin(kTwoPi * 110.0 * t) + 0.15 * std::sin(kTwoPi * 220.0 * t));
  }
  return s;
}

Samples Tones(std::initializer_list<double> notes, double noteSeconds, double decay) {
  Samples s = Mono(22050, noteSeconds * double(notes.size()));
  size_t at = 0;
  const size_t noteLength = size_t(s.rate * noteSeconds);
  for (double frequency : notes) {
    // The index i restarts for each note while at runs on through the buffer; testing at guards
    // against rounding that leaves the buffer shorter than the notes together.
    for (size_t i = 0; i < noteLength && at < s.values.size(); ++i, ++at) {
      const double t = double(i) / s.rate;
      const double attack = std::min(1.0, t / 0.004);
      s.values[at] =
          ToSample(0.5 * attack * std::exp(-t * decay) * std::sin(kTwoPi * frequency * t));
    }
  }
  return s;
}

// A short stereo tune: a melody on the left of centre, a bass line on the right, each
// note with a soft attack and decay.
Samples Tune(const std::vector<int>& melody, const std::vector<int>& bass, double beat) {
  Samples s;
  s.channels = 2;
  s.rate = 22050;
  const size_t beatLength = size_t(s.rate * beat);
  // Left and right alternate, hence the 2. A beat of 0.375 s is 8268 samples, so 16 notes give
  // 132288 pairs, about 6 s.
  s.values.assign(melody.size() * beatLength * 2, 0);
  auto pitch = [](int semitone) { return 440.0 * std::pow(2.0, semitone / 12.0); };
  for (size_t n = 0; n < melody.size(); ++n) {
    const double high = pitch(melody[n]);
    // The bass repeats when shorter than the melody and must not be empty; 24 semitones down is
    // two octaves, so 0 sounds at 110 Hz.
    const double low = pitch(bass[n % bass.size()] - 24);
    for (size_t i = 0; i < beatLength; ++i) {
      const double t = double(i) / s.rate;
      const double envelope = std::min(1.0, t / 0.01) * std::exp(-t * 3.0);
      const double m = 0.35 * envelope * std::sin(kTwoPi * high * t);
      // Unlike the melody, the bass has no decay and holds through the beat.
      const double b = 0.3 * std::min(1.0, t / 0.02) * std::sin(kTwoPi * low * t);
      const size_t at = (n * beatLength + i) * 2;
      s.values[at] = ToSample(0.75 * m + 0.25 * b);
      s.values[at + 1] = ToSample(0.25 * m + 0.75 * b);
    }
  }
  return s;
}

SoundFile Wav(const char* name, Samples samples) {
  SoundFile file;
  file.path = std::string("Assets/Sounds/") + name;
  file.samples = std::move(samples);
  // Encodes from file.samples because the parameter has just been moved from.
  file.bytes = soundtools::MakeWav(file.samples);
  return file;
}

SoundFile Ogg(const char* name, Samples samples) {
  SoundFile file;
  file.path = std::string("Assets/Sounds/") + name;
  file.samples = std::move(samples);
  file.ogg = true;
  // Vorbis is lossy, so file.samples keeps the sound as computed, not as the bytes will decode.
  file.bytes = soundtools::MakeOgg(file.samples, 0.0f);
  return file;
}

}  // namespace

std::vector<SoundFile> MakeDemoSoundFiles() {
  std::vector<SoundFile> files;
  files.push_back(Wav("click.wav", Click()));
  files.push_back(Wav("chime.wav", Chime()));
  files.push_back(Wav("wind.wav", Wind()));
  files.push_back(Wav("hum.wav", Hum()));
  files.push_back(Wav("questconv.wav", Tones({660.0, 880.0}, 0.12, 12.0)));
  files.push_back(Wav("questconvclick.wav", Tones({1500.0}, 0.03, 90.0)));
  files.push_back(Ogg("theme1.ogg", Tune({0, 4, 7, 12, 7, 4, 0, -5, 0, 4, 7, 4, 2, -1, 0, 0},
                                         {0, 0, 5, 7}, 0.375)));
  files.push_back(Ogg("theme2.ogg", Tune({-3, 0, 4, 0, -3, -5, -1, 2, 5, 2, -1, -5, -3, 0, -3, -3},
                                         {-3, 2, -1, -3}, 0.375)));
  return files;
}

}  // namespace demosounds
