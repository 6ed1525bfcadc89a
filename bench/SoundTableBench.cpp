// Sounds through a full sound table: 3,000 sounds registered with a table of 1,024 slots
// (the rest refused, as a start-up script's 3,000 sound assets find it), then frame after
// frame ten of them loaded and played and the one 1,500 further on unloaded, with the
// update after each frame, on the default output (OpenAL Soft's null device and its mixing
// thread unless ALSOFT_DRIVERS names another). The sounds are short mono WAVs, every
// seventh a second and a half of stereo read behind its start by the audio layer's
// decoding thread, every eleventh looping until it is unloaded. Three runs of FRAMES (600)
// frames: paced at 60 a second; paced, with a worker thread loading the sounds about to be
// played and unloaded meanwhile (as a background batch does); and as fast as they go.
// For each: the plays granted, a frame's main-thread ms (wall and the thread's processor
// time: median, 99th percentile, longest) and the slowest call of each kind. Whatever the
// machine's load, a frame should cost the main thread a few milliseconds at most: waits
// show as wall time well above the processor time.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/SoundSystem.h"
#include "bench/BenchClock.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "tools/SoundWriter.h"

namespace {

using bench::ThreadMs;
using bench::WallMs;

constexpr int kSounds = 3000;
constexpr int kSlots = 1024;
constexpr int kPerFrame = 10;
constexpr int kAhead = 1500;
// The files: sounds differ only by name beyond these (the table does not look at contents).
constexpr int kFiles = 77;

soundtools::Samples Tone(int index) {
  soundtools::Samples samples;
  const bool long_ = index % 7 == 3;
  samples.channels = long_ ? 2 : 1;
  samples.rate = long_ ? 44100 : 22050;
  const double seconds = long_ ? 1.5 : 0.05 + (index % 10) * 0.05;
  const size_t values = size_t(seconds * samples.rate) * size_t(samples.channels);
  for (size_t i = 0; i < values; ++i)
    samples.values.push_back(soundtools::ToSample(0.2 * ((i / (20 + index % 30)) % 2 ? 1 : -1)));
  return samples;
}

std::vector<int> RegisterAll() {
  std::vector<std::string> files;
  for (int index = 0; index < kFiles; ++index) {
    const std::vector<uint8_t> wav = soundtools::MakeWav(Tone(index));
    files.push_back("fill_" + std::to_string(index) + ".wav");
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  }
  std::vector<int> ids;
  for (int index = 0; index < kSounds; ++index) {
    const int kind = index % 11 == 5 ? 6 : 4;  // environment loops, interface sounds
    ids.push_back(SoundSystem::GetInstance()->RegisterSound(
        cString(files[size_t(index % kFiles)].c_str()), cString(), kind, 0, 0, false));
  }
  return ids;
}

struct Figures {
  std::vector<double> wall, processor;
  double load = 0, play = 0, unload = 0, update = 0;
  int granted = 0, asked = 0;
};

double At(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

void Print(const char* what, const Figures& f) {
  std::printf(
      "%s: %d of %d plays granted; frame ms wall %.2f / %.2f / %.2f, processor %.2f / %.2f / "
      "%.2f (median / 99th / longest); slowest load %.2f, play %.2f, unload %.2f, update "
      "%.2f ms\n",
      what, f.granted, f.asked, At(f.wall, 0.5), At(f.wall, 0.99), At(f.wall, 1.0),
      At(f.processor, 0.5), At(f.processor, 0.99), At(f.processor, 1.0), f.load, f.play, f.unload,
      f.update);
  std::fflush(stdout);
}

// One run of frames from the sound `next` on (which it moves on, for a worker to follow);
// paced at 60 frames a second or not.
Figures Run(const std::vector<int>& ids, int frames, bool paced, std::atomic<int>& next) {
  SoundSystem* sound = SoundSystem::GetInstance();
  Figures f;
  const double start = WallMs();
  for (int frame = 0; frame < frames; ++frame) {
    const double wall = WallMs(), processor = ThreadMs();
    for (int k = 0; k < kPerFrame; ++k) {
      const int id = ids[size_t(next.load())];
      double at = WallMs();
      sound->LoadSound(id);
      f.load = std::max(f.load, WallMs() - at);
      at = WallMs();
      if (sound->PlaySoundSimple(id, false, 0.5f, 1.0f) >= 0) ++f.granted;
      ++f.asked;
      f.play = std::max(f.play, WallMs() - at);
      at = WallMs();
      sound->UnloadSound(ids[size_t((next.load() + kAhead) % kSounds)]);
      f.unload = std::max(f.unload, WallMs() - at);
      next = (next.load() + 1) % kSounds;
    }
    xGetGameClock().Update();
    const double at = WallMs();
    sound->Update();
    f.update = std::max(f.update, WallMs() - at);
    f.wall.push_back(WallMs() - wall);
    f.processor.push_back(ThreadMs() - processor);
    if (paced) {
      const double due = start + (frame + 1) * 1000.0 / 60.0;
      const double now = WallMs();
      if (due > now)
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t((due - now) * 1e3)));
    }
  }
  return f;
}

}  // namespace

int main() {
  const char* framesText = std::getenv("FRAMES");
  const int frames = framesText && std::atoi(framesText) > 0 ? std::atoi(framesText) : 600;
  setenv("ALSOFT_DRIVERS", "null", 0);
  xSetDebugOutputSink([](const std::string&) {});
  char pattern[] = "/tmp/vantrell-sound-table-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  if (chdir(folder.c_str()) != 0) return 1;
  cArchiveSystem::GetInstance();
  xGetGameClock().Start();
  SoundSystem::GetInstance()->Init(kSlots, 32, 16384, 0);
  const std::vector<int> ids = RegisterAll();
  int slotted = 0;
  for (const int id : ids) slotted += id >= 0 ? 1 : 0;
  std::printf("%d sounds, %d with a slot; %d frames each run\n", kSounds, slotted, frames);
  std::atomic<int> next{0};
  Print("paced", Run(ids, frames, true, next));

  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The sounds about to be played and those about to be unloaded, loaded ahead of the
    // frames as a background batch loads a group's sounds.
    while (!done) {
      const int from = next.load();
      for (int k = 0; k < 100 && !done; ++k) {
        SoundSystem::GetInstance()->LoadSound(ids[size_t((from + 10 + k) % kSounds)]);
        SoundSystem::GetInstance()->LoadSound(ids[size_t((from + kAhead + 10 + k) % kSounds)]);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const Figures withWorker = Run(ids, frames, true, next);
  done = true;
  worker.join();
  Print("paced, a worker loading meanwhile", withWorker);
  Print("unpaced", Run(ids, frames, false, next));
  SoundSystem::Destroy();
  cArchiveSystem::Shutdown();
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
