// The OpenAL backend's output (OpenALFreeSLBackendState.h): the context on a device, the
// loopback device that tests render through and that the silent output plays into, and
// the silent output's render thread, which renders at real-time pace (into a capture file
// when one is asked for) where no sound device could be opened.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compat/freesl/openal/OpenALFreeSLBackendState.h"

namespace plat {
namespace {

using openal::kCatchUp;
using openal::kRenderChunkFrames;
using openal::kSilentOutputRate;
using openal::kThreadPeriod;
using State = OpenALFreeSLBackend::State;

// A 16-bit stereo WAV file written as the silent output renders; its sizes are brought
// up to date after every block, so the file is whole even when the process is killed.
class CaptureFile {
 public:
  bool Open(const std::string& path, int rate) {
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return false;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',
                          'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
    Put32(header + 24, uint32_t(rate));
    Put32(header + 28, uint32_t(rate) * 4);
    header[32] = 4;
    header[34] = 16;
    std::memcpy(header + 36, "data", 4);
    std::fwrite(header, 1, sizeof header, m_file);
    return true;
  }
  void Write(const int16_t* samples, int frames) {
    if (!m_file) return;
    // Little-endian samples, whatever the machine's order.
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    for (size_t i = 0; i < size_t(frames) * 2; ++i) {
      bytes[2 * i] = uint8_t(uint16_t(samples[i]) & 0xFF);
      bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    m_dataBytes += uint32_t(bytes.size());
    uint8_t size[4];
    Put32(size, m_dataBytes + 36);
    std::fseek(m_file, 4, SEEK_SET);
    std::fwrite(size, 1, 4, m_file);
    Put32(size, m_dataBytes);
    std::fseek(m_file, 40, SEEK_SET);
    std::fwrite(size, 1, 4, m_file);
    std::fseek(m_file, 0, SEEK_END);
    std::fflush(m_file);
  }
  void Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
  }
  ~CaptureFile() { Close(); }

 private:
  static void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
  }
  std::FILE* m_file = nullptr;
  uint32_t m_dataBytes = 0;
};

}  // namespace

bool State::OpenContext(ALCdevice* opened, const ALCint* attributes) {
  ALCcontext* made = alcCreateContext(opened, attributes);
  if (!made) return false;
  alcMakeContextCurrent(made);
  std::lock_guard<std::mutex> mixing(mixMutex);
  device = opened;
  context = made;
  spatialize = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
  return true;
}

bool State::OpenLoopback(int rate) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  renderSamples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !renderSamples) return false;
  ALCdevice* opened = openLoopback(nullptr);
  if (!opened) return false;
  const ALCint attributes[] = {
      ALC_FREQUENCY,  rate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
      ALC_SHORT_SOFT, 0};
  if (!OpenContext(opened, attributes)) {
    alcCloseDevice(opened);
    return false;
  }
  silent = true;
  return true;
}

bool State::StartSilentOutput() {
  if (!OpenLoopback(kSilentOutputRate)) {
    Report(true, "the silent sound output could not be opened either");
    return false;
  }
  if (!capturePath.empty()) Report(false, "writing the sound output to " + capturePath);
  renderStop = false;
  renderThread = std::thread([this] { RenderLoop(kSilentOutputRate); });
  return true;
}

// The silent output: renders what the sounds play at real-time pace, so that sounds
// end and music moves on as they would on a device, and writes it to the capture file.
void State::RenderLoop(int rate) {
  CaptureFile capture;
  if (!capturePath.empty() && !capture.Open(capturePath, rate)) {
    std::lock_guard<std::mutex> lock(mutex);
    Report(false, "cannot write the sound capture file " + capturePath);
  }
  std::vector<int16_t> block(size_t(kRenderChunkFrames) * 2);
  const auto start = std::chrono::steady_clock::now();
  int64_t rendered = 0;
  std::unique_lock<std::mutex> lock(mutex);
  while (!renderStop) {
    renderWake.wait_for(lock, kThreadPeriod);
    if (renderStop) break;
    lock.unlock();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const int64_t due =
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * rate / 1000000;
    // A late pass catches up a little. After a longer stall the output goes on where it
    // stopped, as a device does after its mixer was held up: racing to catch up with
    // the clock would play at once what the streams queued for the coming second,
    // faster than the stream thread refills it, and break the music with silence.
    const int64_t catchUp = rate * kCatchUp.count() / 1000;
    if (due - rendered > catchUp) rendered = due - catchUp;
    while (rendered < due) {
      const int frames = int(std::min<int64_t>(due - rendered, kRenderChunkFrames));
      renderSamples(device, block.data(), frames);
      capture.Write(block.data(), frames);
      rendered += frames;
    }
    lock.lock();
  }
}

bool OpenALFreeSLBackend::Render(int16_t* stereo, int frames) {
  State& s = *m_state;
  std::lock_guard<std::mutex> mixing(s.mixMutex);
  if (s.loopbackRate <= 0 || !s.device || frames <= 0) return false;
  s.renderSamples(s.device, stereo, frames);
  return true;
}

bool OpenALFreeSLBackend::IsSilentOutput() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->silent;
}

}  // namespace plat
