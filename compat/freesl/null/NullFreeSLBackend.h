#pragma once
// The audio layer's backend for tests: plays nothing, records every call in order as a
// line of text ("fslSoundSetGain 3 0.5"), keeps the state a caller can ask for, and
// answers with fields the test sets. Sounds end only when the test says so (Finish).
// Installed with plat::InstallNullFreeSLBackend().

#include <map>
#include <string>
#include <vector>

#include "compat/freesl/FreeSLBackend.h"

namespace plat {

class NullFreeSLBackend : public FreeSLBackend {
 public:
  struct Sound {
    FSLbuffer buffer = 0;
    std::string stream;  // the streamed path, empty for a sound on a buffer
    bool playing = false;
    bool paused = false;
    bool looping = false;
    bool relative = false;
    float gain = 1.0f;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
  };

  // --- Answers ---
  bool m_initSucceeds = true;
  bool m_loadSucceeds = true;
  bool m_createSucceeds = true;
  bool m_streamSucceeds = true;
  // When not 0, what each buffer loaded from then on holds once whole (as an Ogg Vorbis
  // file holds more once decoded); otherwise the bytes it was given, or its file's length.
  // A buffer loaded from a file holds at once as much of it as its allowance lets it.
  size_t m_decodedSize = 0;

  // --- Records ---
  std::vector<std::string> m_calls;
  std::map<FSLsound, Sound> m_sounds;        // live sounds
  std::map<FSLbuffer, size_t> m_buffers;     // live buffers and the bytes they hold whole
  std::map<FSLbuffer, size_t> m_allowances;  // of those loaded from files
  std::vector<std::string> m_loadedFormats;  // format text of every load, in order
  FSLio_callbacks m_io{};
  FSLerror_callback m_errorCallback = nullptr;
  bool m_autoUpdate = false;
  bool m_initialised = false;

  // --- Test helpers ---
  // The sound's record, or null when it is not live.
  Sound* Find(FSLsound sound);
  // The sound comes to its end by itself (a looping sound too, when the test says so).
  void Finish(FSLsound sound);
  // Calls whose line starts with the text.
  int Count(const std::string& prefix) const;
  // Live sounds that are playing.
  int CountPlaying() const;

  void SetIoCallbacks(const FSLio_callbacks& callbacks) override;
  void SetErrorCallback(FSLerror_callback callback) override;
  void SetAutoUpdateSleepDuration(double duration) override;
  void SetAutoUpdate(bool on) override;
  bool Init(FSL_SOUND_SYSTEM system) override;
  void ShutDown() override;
  FSLbuffer LoadBufferFromData(const char* format, const void* data, size_t size) override;
  FSLbuffer LoadBufferFromFile(const char* format, const char* path, size_t allowance) override;
  FSLbuffer_state BufferState(FSLbuffer buffer) override;
  void SetBufferAllowance(FSLbuffer buffer, size_t allowance) override;
  size_t BufferSize(FSLbuffer buffer) override;
  void DestroyBuffer(FSLbuffer buffer) override;
  FSLsound CreateSoundFromBuffer(FSLbuffer buffer) override;
  FSLsound StreamSound(const char* path) override;
  void FreeSound(FSLsound sound, bool music) override;
  void Play(FSLsound sound) override;
  void Stop(FSLsound sound) override;
  void Pause(FSLsound sound) override;
  bool IsPlaying(FSLsound sound) override;
  bool IsPaused(FSLsound sound) override;
  void SetGain(FSLsound sound, float gain) override;
  void SetLooping(FSLsound sound, bool loop) override;
  void SetSourceRelative(FSLsound sound, bool relative) override;
  bool IsSourceRelative(FSLsound sound) override;
  void SetPosition(FSLsound sound, float x, float y, float z) override;
  void SetVelocity(FSLsound sound, float x, float y, float z) override;
  void SetListenerPosition(float x, float y, float z) override;
  void SetListenerVelocity(float x, float y, float z) override;
  void SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY,
                              float upZ) override;

 private:
  void Record(const std::string& call);
  uint32_t m_nextHandle = 1;
};

}  // namespace plat
