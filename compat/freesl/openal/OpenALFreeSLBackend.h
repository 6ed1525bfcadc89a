#pragma once
// The audio library layer over OpenAL Soft. One lock guards its tables; the stream
// thread (auto-update), the decoding thread (which fills buffers from files) and the
// silent output's render thread take it as the callers do, and let it go while they read
// and decode.
// The OpenAL types stay inside the layer's own files (OpenALFreeSLBackendState.h, which
// says which file holds what).

#include <cstdint>
#include <memory>

#include "compat/freesl/FreeSLBackend.h"

namespace plat {

class OpenALFreeSLBackend : public FreeSLBackend {
 public:
  // On the default output (with the silent output when that fails).
  OpenALFreeSLBackend();
  // For tests: Init opens a loopback device at that rate, which renders only through
  // Render; auto-update starts no thread, streams are fed through UpdateStreams.
  explicit OpenALFreeSLBackend(int loopbackRate);
  ~OpenALFreeSLBackend() override;

  // The layer's tables and threads (OpenALFreeSLBackendState.h).
  struct State;

  // --- Test entries ---
  // Renders frames of 16-bit stereo into the buffer (2 x frames values); false when no
  // loopback device of the test kind is open. It mixes without the layer's lock, as a
  // device's own mixer does, so it may be called from inside the layer's file functions.
  bool Render(int16_t* stereo, int frames);
  // One pass of the stream thread's work: refills every playing stream, reading and
  // decoding without the layer's lock.
  void UpdateStreams();
  // True when the output is the layer's own silent output (or the test loopback).
  bool IsSilentOutput() const;
  // The calls waiting for the decoding thread: to let go of a buffer they destroy, or (the
  // shutdown) to end.
  int WaitingForDecoding() const;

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
  std::unique_ptr<State> m_state;
};

}  // namespace plat
