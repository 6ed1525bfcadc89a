// Music streamed from a pack: a music file of MINUTES (10) minutes of 44.1 kHz stereo Ogg
// Vorbis, stored and deflated in a zip on the archive search path, played by the sound
// system on the audio layer's loopback device. For each: ms (wall and processor) and MB
// inflated to start it (the request, until its first second is queued), in the refills
// that play it through once (the mixing left out), and in the refill that passes its end
// and starts it again (the slowest refill beside); then the demo's first track padded with
// zeros to 32 MB and to 256 MB in a deflated pack (47 KB and 276 KB), and a blip of 10 ms
// padded to 32 MB, which loops a hundred times a second, for 2 s; then the music file
// and the 32 MB padded one loaded whole as effects (ms, MB of samples, resident MB); last, as
// many of the music file as the loaded sounds may hold together, loaded whole at one game
// time, and one more, refused. First, the frames that start a 5-minute Ogg Vorbis atmosphere
// and 2-minute voice lines (Ogg Vorbis and WAV) from a deflated pack: wall and main-thread
// processor ms, and how long until all their samples are held (ONLY_STARTS=1: only these).
// Last, the main thread's sound calls (a frame of them every 2 ms) while another thread
// feeds the music file as the stream thread does, from the deflated pack and from a medium
// that takes 20 ms to give each 64 KB, and while a loader thread decodes a 2-minute Ogg
// Vorbis sound whole from memory: how long the longest call waited (ONLY_WAITS=1: only
// these, after the packs are written). The files are written into a scratch folder.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ResidentMemory.h"
#include "audio/SoundSystem.h"
#include "audio/SoundSystemImpl.h"
#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/openal/OpenALFreeSLBackend.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/LuaFileCallbacks.h"
#include "foundation/ZipArchiver.h"
#include "tools/SoundWriter.h"

namespace {

constexpr int kRate = 44100;

double Processor() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The calling thread's processor time: what the main thread pays.
double ThreadProcessor() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Wall() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double InflatedMB() { return double(xZipInflatedBytes()) / (1 << 20); }

// What one piece of work cost.
struct Cost {
  double wall = 0, processor = 0, inflated = 0;
};

class Meter {
 public:
  Meter() : m_wall(Wall()), m_processor(Processor()), m_inflated(InflatedMB()) {}
  Cost Stop() const {
    return Cost{Wall() - m_wall, Processor() - m_processor, InflatedMB() - m_inflated};
  }

 private:
  double m_wall, m_processor, m_inflated;
};

void Put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A zip archive of one entry, stored or deflated.
void WriteZip(const std::string& path, const std::string& name, const std::string& content,
              bool deflated) {
  std::string data = content;
  if (deflated) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    data.assign(deflateBound(&stream, uLong(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&data[0]);
    stream.avail_out = uInt(data.size());
    deflate(&stream, Z_FINISH);
    data.resize(stream.total_out);
    deflateEnd(&stream);
  }
  const uint32_t crc =
      uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
  std::string out, central;
  for (std::string* record : {&out, &central}) {
    const bool local = record == &out;
    Put(*record, local ? 0x04034b50 : 0x02014b50, 4);
    if (!local) Put(*record, 20, 2);
    Put(*record, 20, 2);
    Put(*record, 0, 2);
    Put(*record, deflated ? 8 : 0, 2);
    Put(*record, 0, 2);
    Put(*record, 0x21, 2);
    Put(*record, crc, 4);
    Put(*record, uint32_t(data.size()), 4);
    Put(*record, uint32_t(content.size()), 4);
    Put(*record, uint32_t(name.size()), 2);
    Put(*record, 0, 2);
    if (!local) {
      Put(*record, 0, 2 + 2 + 2 + 4);
      Put(*record, 0, 4);
    }
    *record += name;
    if (local) *record += data;
  }
  const uint32_t directoryAt = uint32_t(out.size());
  out += central;
  Put(out, 0x06054b50, 4);
  Put(out, 0, 4);
  Put(out, 1, 2);
  Put(out, 1, 2);
  Put(out, uint32_t(central.size()), 4);
  Put(out, directoryAt, 4);
  Put(out, 0, 2);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// Music as a game ships it: two voices moving over a slow bass, with a little noise (a
// recording's), so that the file takes about the bytes a real track of that length takes.
soundtools::Samples Music(int seconds) {
  soundtools::Samples samples;
  samples.channels = 2;
  samples.rate = kRate;
  samples.values.reserve(size_t(seconds) * kRate * 2);
  const double notes[] = {220.0, 246.9, 261.6, 293.7, 329.6, 349.2, 392.0, 440.0};
  uint32_t noise = 12345;
  auto hiss = [&noise] {
    noise = noise * 1103515245u + 12345u;
    return (double(noise >> 8) / double(1u << 24) - 0.5) * 0.08;
  };
  for (size_t i = 0; i < size_t(seconds) * kRate; ++i) {
    const double t = double(i) / kRate;
    const double a = notes[size_t(t * 2) % 8], b = notes[size_t(t * 3 + 5) % 8] * 1.5;
    const double bass = 0.2 * std::sin(6.2832 * 55.0 * t);
    samples.values.push_back(soundtools::ToSample(0.3 * std::sin(6.2832 * a * t) + bass + hiss()));
    samples.values.push_back(soundtools::ToSample(0.3 * std::sin(6.2832 * b * t) + bass + hiss()));
  }
  return samples;
}

struct Played {
  Cost start, through, loop;
  double slowestRefill = 0;
};

// Only the pack given on the archive search path.
void MountOnly(const std::string& pack) {
  cArchiveSystem::Shutdown();
  cArchiveSystem::GetInstance()->AddSearchPath(cString(pack.c_str()), false);
}

// Plays the music file in the archive at `path` through once and into its second round.
Played Play(plat::OpenALFreeSLBackend& layer, const std::string& archive, const char* name,
            double seconds) {
  Played played;
  MountOnly(archive);
  SoundSystem* sound = SoundSystem::GetInstance();
  const int id = sound->RegisterSound(cString(name), cString(), 0, 0, 0, false);
  Meter start;
  sound->PlayMusic(id, 0, true);
  played.start = start.Stop();
  // A quarter of a second rendered, then the stream fed, as its thread would; the refills
  // of the first round are summed.
  std::vector<int16_t> block(size_t(kRate / 4) * 2);
  const int quarters = int(std::ceil(seconds * 4)) + 4;
  // The refill that passes the end queues the last of the first round and the first of the
  // second: a second is kept queued, so it is the one four quarters before the end.
  const int atTheLoop = int(seconds * 4) - 4;
  for (int quarter = 0; quarter < quarters; ++quarter) {
    layer.Render(block.data(), kRate / 4);
    const Meter refill;
    layer.UpdateStreams();
    const Cost cost = refill.Stop();
    played.slowestRefill = std::max(played.slowestRefill, cost.wall);
    if (quarter == atTheLoop) played.loop = cost;
    if (quarter < atTheLoop) {
      played.through.wall += cost.wall;
      played.through.processor += cost.processor;
      played.through.inflated += cost.inflated;
    }
  }
  sound->StopMusic(0);
  sound->UnregisterSound(id);
  return played;
}

void PrintPlayed(const char* what, const Played& p) {
  std::printf("%-34s %9.1f %9.1f %9.2f   %9.1f %9.1f %9.1f   %7.1f %7.1f %7.2f   %7.1f\n", what,
              p.start.wall, p.start.processor, p.start.inflated, p.through.wall,
              p.through.processor, p.through.inflated, p.loop.wall, p.loop.processor,
              p.loop.inflated, p.slowestRefill);
}

// One channel of Music: a voice line's layout.
soundtools::Samples Mono(int seconds) {
  soundtools::Samples stereo = Music(seconds), mono;
  mono.channels = 1;
  mono.rate = stereo.rate;
  for (size_t i = 0; i < stereo.values.size(); i += 2) mono.values.push_back(stereo.values[i]);
  return mono;
}

// The frames that start long sounds from a deflated pack: a 5-minute Ogg Vorbis atmosphere
// (stereo), a 2-minute Ogg Vorbis voice line and a 2-minute WAV voice line (mono), each
// started alone: the request and the update after it, in wall ms and in the main thread's
// processor ms; then the wall ms until the sound's samples are all held.
void StartLongSounds(const std::string& folder) {
  std::printf("\nthe frame that starts a long sound (request and update), from a deflated pack\n");
  std::printf("%-40s %10s %14s %16s %10s\n", "", "frame ms", "main CPU ms", "all held after ms",
              "MB held");
  const std::vector<uint8_t> atmosphere = soundtools::MakeOgg(Music(300), 0.4f);
  const std::vector<uint8_t> voiceOgg = soundtools::MakeOgg(Mono(120), 0.4f);
  const std::vector<uint8_t> voiceWav = soundtools::MakeWav(Mono(120));
  const struct {
    const char* what;
    const char* name;
    const std::vector<uint8_t>* bytes;
    int kind;
  } sounds[] = {
      {"a 5-minute Ogg atmosphere", "Sounds/atmosphere.ogg", &atmosphere, 1},
      {"a 2-minute Ogg voice line", "Sounds/voice.ogg", &voiceOgg, 2},
      {"a 2-minute WAV voice line", "Sounds/voice.wav", &voiceWav, 2},
  };
  SoundSystem* sound = SoundSystem::GetInstance();
  for (const auto& entry : sounds) {
    const std::string pack = folder + "/Sounds.zip";
    WriteZip(pack, entry.name, std::string(entry.bytes->begin(), entry.bytes->end()), true);
    MountOnly(pack);
    const int id = sound->RegisterSound(cString(entry.name), cString(), entry.kind, 0, 0, false);
    const double wall = Wall(), processor = ThreadProcessor();
    // As a game starts each: the atmosphere on its channel, a voice line on an effect one.
    if (entry.kind == 1)
      sound->PlayAtmosphere(id, 0, true);
    else
      sound->PlaySound(id, SoundPlayParams());
    sound->Update();
    const double frame = Wall() - wall, main = ThreadProcessor() - processor;
    // The rest is read behind, with an update every 10 ms (as frames would give).
    while (sound->GetImpl().GetFillingCount() > 0 && Wall() - wall < 60000) {
      usleep(10000);
      sound->Update();
    }
    const size_t held = fslGetBufferSize(sound->GetImpl().GetEntry(id)->buffer);
    const std::string what =
        std::string(entry.what) + " (" +
        std::to_string(int(double(entry.bytes->size()) / (1 << 20) * 10 + 0.5) / 10) + "." +
        std::to_string(int(double(entry.bytes->size()) / (1 << 20) * 10 + 0.5) % 10) + " MB)";
    std::printf("%-40s %10.1f %14.1f %16.0f %10.1f\n", what.c_str(), frame, main, Wall() - wall,
                double(held) / (1 << 20));
    sound->StopAtmosphere(0);
    sound->StopSound(id, 0);
    sound->UnregisterSound(id);
  }
}

// ---------------------------------------------------------------------------
// The scene: the packs written into the folder.

// The music file of that many minutes stored and deflated, the demo's first track padded
// to 32 and 256 MB, and a blip of 10 ms padded to 32 MB (a looping stream goes through a
// hundred rounds a second, each followed by its junk).
void WritePacks(const std::string& folder, int minutes) {
  Meter encode;
  const std::vector<uint8_t> ogg = soundtools::MakeOgg(Music(minutes * 60), 0.4f);
  const std::string music(ogg.begin(), ogg.end());
  std::printf("a %d-minute Ogg Vorbis file of %.1f MB, encoded in %.0f ms\n", minutes,
              double(music.size()) / (1 << 20), encode.Stop().wall);
  WriteZip(folder + "/Stored.zip", "Music/long.ogg", music, false);
  WriteZip(folder + "/Deflated.zip", "Music/long.ogg", music, true);
  const std::vector<uint8_t> theme = soundtools::MakeOgg(Music(7), 0.4f);
  for (int mb : {32, 256}) {
    std::string padded(theme.begin(), theme.end());
    padded.resize(size_t(mb) << 20, '\0');
    WriteZip(folder + "/Padded" + std::to_string(mb) + ".zip", "Music/padded.ogg", padded, true);
  }
  soundtools::Samples blipSamples = Music(1);
  blipSamples.values.resize(size_t(kRate / 100) * 2);
  const std::vector<uint8_t> blip = soundtools::MakeOgg(blipSamples, 0.4f);
  std::string paddedBlip(blip.begin(), blip.end());
  paddedBlip.resize(size_t(32) << 20, '\0');
  WriteZip(folder + "/Blip.zip", "Music/blip.ogg", paddedBlip, true);
}

// ---------------------------------------------------------------------------
// The runs, each with its report.

// Each pack's music streamed: its start, its refills through once and at its loop.
void StreamEach(plat::OpenALFreeSLBackend& layer, const std::string& folder, int minutes) {
  std::printf(
      "%-34s %29s   %29s   %23s   %7s\n"
      "%-34s %9s %9s %9s   %9s %9s %9s   %7s %7s %7s   %7s\n",
      "", "start (to 1 s queued)", "refills through once", "the refill at the loop", "slowest", "",
      "ms", "CPU ms", "MB infl.", "ms", "CPU ms", "MB infl.", "ms", "CPU ms", "MB", "refill ms");
  const double seconds = minutes * 60.0;
  const std::string stored = "a " + std::to_string(minutes) + "-minute file, stored";
  const std::string deflated = "a " + std::to_string(minutes) + "-minute file, deflated";
  PrintPlayed(stored.c_str(), Play(layer, folder + "/Stored.zip", "Music/long.ogg", seconds));
  PrintPlayed(deflated.c_str(), Play(layer, folder + "/Deflated.zip", "Music/long.ogg", seconds));
  for (int mb : {32, 256}) {
    const std::string what = "7 s padded to " + std::to_string(mb) + " MB, deflated";
    PrintPlayed(what.c_str(), Play(layer, folder + "/Padded" + std::to_string(mb) + ".zip",
                                   "Music/padded.ogg", 7.0));
  }
  PrintPlayed("10 ms padded to 32 MB, 2 s of it",
              Play(layer, folder + "/Blip.zip", "Music/blip.ogg", 2.0));
}

// The files held whole, as effects that play once.
void LoadEachWhole(const std::string& folder, int minutes) {
  SoundSystem* sound = SoundSystem::GetInstance();
  const struct {
    std::string what, archive, name;
    double seconds;
  } wholes[] = {
      {"the " + std::to_string(minutes) + "-minute file", "/Deflated.zip", "Music/long.ogg",
       minutes * 60.0},
      {"7 s padded to 32 MB", "/Padded32.zip", "Music/padded.ogg", 7.0},
  };
  for (const auto& whole : wholes) {
    MountOnly(folder + whole.archive);
    const int id = sound->RegisterSound(cString(whole.name.c_str()), cString(), 2, 0, 1, false);
    const double resident = bench::ResidentMB();
    Meter load;
    const bool loaded = sound->LoadSound(id);
    const Cost cost = load.Stop();
    std::printf(
        "%s loaded whole as an effect: %s in %.0f ms (%.0f CPU ms, %.1f MB inflated), %.0f MB of "
        "samples, resident %.0f MB more\n",
        whole.what.c_str(), loaded ? "held" : "refused", cost.wall, cost.processor, cost.inflated,
        whole.seconds * kRate * 4 / (1 << 20), bench::ResidentMB() - resident);
    sound->UnregisterSound(id);
  }
}

// As many of the music file as every sound loaded may hold together, all loaded whole at
// one game time (so that none may be unloaded for another), then one more, which is
// refused.
void LoadAsManyAsFit(const std::string& folder, int minutes) {
  SoundSystem* sound = SoundSystem::GetInstance();
  MountOnly(folder + "/Deflated.zip");
  const double samples = minutes * 60.0 * kRate * 4;
  const int fit = int(double(SoundSystemImpl::kMaxHeldSampleBytes) / samples);
  std::vector<int> ids;
  const double resident = bench::ResidentMB();
  Meter load;
  int held = 0;
  for (int i = 0; i < fit; ++i) {
    ids.push_back(sound->RegisterSound(cString(u"Music/long.ogg"), cString(), 2, 0, 1, false));
    held += sound->LoadSound(ids.back()) ? 1 : 0;
  }
  const Cost cost = load.Stop();
  const double heldMB = double(sound->GetImpl().GetSampleBytesHeld()) / (1 << 20);
  const double residentMore = bench::ResidentMB() - resident;
  ids.push_back(sound->RegisterSound(cString(u"Music/long.ogg"), cString(), 2, 0, 1, false));
  Meter refuse;
  const bool oneMore = sound->LoadSound(ids.back());
  const Cost refused = refuse.Stop();
  std::printf(
      "%d of the %d-minute file loaded whole together: %d held in %.0f ms (%.0f CPU ms), "
      "%.0f MB of samples of the %.0f MB all may hold, resident %.0f MB more; one more: %s "
      "in %.0f ms\n",
      fit, minutes, held, cost.wall, cost.processor, heldMB,
      double(SoundSystemImpl::kMaxHeldSampleBytes) / (1 << 20), residentMore,
      oneMore ? "held" : "refused", refused.wall);
  for (int id : ids) sound->UnregisterSound(id);
}

// ---------------------------------------------------------------------------
// The main thread's calls while another thread reads.

// The engine's file functions over a medium that takes 20 ms to give each 64 KB block a
// read reaches into (a busy disk, a network folder).
std::mutex g_slowMutex;
std::map<void*, long> g_slowBlocks;  // the last block each open file reached
void* SlowOpen(const char* name, const char* mode) {
  void* file = xLuaFileOpen(name, mode);
  std::lock_guard<std::mutex> lock(g_slowMutex);
  if (file) g_slowBlocks[file] = -1;
  return file;
}
int SlowClose(void* file) {
  {
    std::lock_guard<std::mutex> lock(g_slowMutex);
    g_slowBlocks.erase(file);
  }
  return xLuaFileClose(file);
}
size_t SlowRead(void* buffer, size_t size, size_t count, void* file) {
  const long last = (xLuaFileTell(file) + long(size * count)) >> 16;
  bool wait = false;
  {
    std::lock_guard<std::mutex> lock(g_slowMutex);
    long& reached = g_slowBlocks[file];
    wait = last > reached;
    reached = std::max(reached, last);
  }
  if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return xLuaFileRead(buffer, size, count, file);
}
const FSLio_callbacks kEngineFiles{xLuaFileOpen, xLuaFileClose, xLuaFileRead, xLuaFileTell,
                                   xLuaFileSeek};
const FSLio_callbacks kSlowFiles{SlowOpen, SlowClose, SlowRead, xLuaFileTell, xLuaFileSeek};

struct Waits {
  std::vector<double> calls;  // ms each
  double longestWork = 0;     // the other thread's longest step, ms
};

// Frames of the main thread's sound calls, one every 2 ms, each call timed, until `done`:
// the sound system's update and music volume, and an effect's voice made, played, stopped
// and freed through the layer.
void CallWhile(const std::atomic<bool>& done, FSLbuffer click, Waits& waits) {
  SoundSystem* sound = SoundSystem::GetInstance();
  auto timed = [&waits](const auto& call) {
    const double start = Wall();
    call();
    waits.calls.push_back(Wall() - start);
  };
  int frame = 0;
  while (!done) {
    FSLsound voice = 0;
    timed([&] { sound->Update(); });
    timed([&] { sound->SetMusicVolume(frame % 2 ? 0.9f : 1.0f); });
    timed([&] { voice = fslCreateSoundFromBuffer(click); });
    timed([&] { fslSoundPlay(voice); });
    timed([&] { fslSoundIsPlaying(voice); });
    timed([&] { fslSoundStop(voice); });
    timed([&] { fslFreeSound(voice, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++frame;
  }
}

// The music file from the pack through those file functions, fed by another thread as the
// stream thread feeds it (10 ms of sound mixed, then a pass, then 1 ms of rest: ten times
// real time), for `seconds` of sound.
Waits WhileMusicStreams(plat::OpenALFreeSLBackend& layer, const std::string& pack,
                        const FSLio_callbacks& files, double seconds, FSLbuffer click) {
  MountOnly(pack);
  SoundSystem* sound = SoundSystem::GetInstance();
  fslSetIoCallbacks(files);
  const int id = sound->RegisterSound(cString(u"Music/long.ogg"), cString(), 0, 0, 0, false);
  sound->PlayMusic(id, 0, true);
  Waits waits;
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    std::vector<int16_t> block(size_t(kRate / 100) * 2);
    for (int step = 0; step < int(seconds * 100); ++step) {
      layer.Render(block.data(), kRate / 100);
      const double start = Wall();
      layer.UpdateStreams();
      waits.longestWork = std::max(waits.longestWork, Wall() - start);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  CallWhile(done, click, waits);
  feeder.join();
  sound->StopMusic(0);
  sound->UnregisterSound(id);
  fslSetIoCallbacks(kEngineFiles);
  return waits;
}

// A loader thread decodes the Ogg Vorbis bytes whole, three times.
Waits WhileDecodedWhole(const std::vector<uint8_t>& ogg, FSLbuffer click) {
  Waits waits;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; i < 3; ++i) {
      const double start = Wall();
      const FSLbuffer buffer = fslLoadBufferFromData("OGG", ogg.data(), ogg.size(), nullptr);
      waits.longestWork = std::max(waits.longestWork, Wall() - start);
      fslDestroyBuffer(buffer);
    }
    done = true;
  });
  CallWhile(done, click, waits);
  loader.join();
  return waits;
}

void PrintWaits(const char* what, Waits waits) {
  std::sort(waits.calls.begin(), waits.calls.end());
  const auto at = [&waits](double share) {
    return waits.calls.empty() ? 0.0
                               : waits.calls[std::min(waits.calls.size() - 1,
                                                      size_t(share * double(waits.calls.size())))];
  };
  const size_t over = size_t(
      std::count_if(waits.calls.begin(), waits.calls.end(), [](double ms) { return ms > 5.0; }));
  std::printf("%-48s %8zu %10.2f %10.3f %10.3f %8zu %12.1f\n", what, waits.calls.size(),
              waits.calls.empty() ? 0.0 : waits.calls.back(), at(0.999), at(0.5), over,
              waits.longestWork);
}

void MainThreadCallsWhileReading(plat::OpenALFreeSLBackend& layer, const std::string& folder) {
  std::printf(
      "\nthe main thread's sound calls (a frame of 7 every 2 ms) while another thread reads\n"
      "%-48s %8s %10s %10s %10s %8s %12s\n",
      "", "calls", "longest ms", "99.9% ms", "median ms", "> 5 ms", "its step ms");
  soundtools::Samples clickSamples = Music(1);
  clickSamples.values.resize(size_t(kRate / 20) * 2);
  const std::vector<uint8_t> clickWav = soundtools::MakeWav(clickSamples);
  const FSLbuffer click = fslLoadBufferFromData("WAV", clickWav.data(), clickWav.size(), nullptr);
  PrintWaits("music fed from the deflated pack",
             WhileMusicStreams(layer, folder + "/Deflated.zip", kEngineFiles, 30.0, click));
  PrintWaits("music fed from a medium giving 64 KB in 20 ms",
             WhileMusicStreams(layer, folder + "/Deflated.zip", kSlowFiles, 30.0, click));
  const std::vector<uint8_t> ogg = soundtools::MakeOgg(Music(120), 0.4f);
  PrintWaits("a 2-minute Ogg decoded whole from memory", WhileDecodedWhole(ogg, click));
  fslDestroyBuffer(click);
}

void End(const std::string& folder) {
  SoundSystem::Destroy();
  plat::InstallNullFreeSLBackend();
  cArchiveSystem::Shutdown();
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace

int main() {
  const char* minutesText = std::getenv("MINUTES");
  const int minutes = minutesText && std::atoi(minutesText) > 0 ? std::atoi(minutesText) : 10;
  xSetDebugOutputSink([](const std::string&) {});
  char pattern[] = "/tmp/vantrell-music-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  if (chdir(folder.c_str()) != 0) return 1;

  plat::OpenALFreeSLBackend& layer = plat::InstallLoopbackFreeSLBackend(kRate);
  SoundSystem::GetInstance()->Init(1024, 32, 16384, 0);
  const bool onlyWaits = std::getenv("ONLY_WAITS") != nullptr;
  if (!onlyWaits) StartLongSounds(folder);
  if (!std::getenv("ONLY_STARTS")) {
    WritePacks(folder, minutes);
    if (!onlyWaits) {
      StreamEach(layer, folder, minutes);
      LoadEachWhole(folder, minutes);
      LoadAsManyAsFit(folder, minutes);
    }
    MainThreadCallsWhileReading(layer, folder);
  }
  End(folder);
  return 0;
}
