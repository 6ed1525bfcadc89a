#pragma once
// What a backend of the audio library layer does. One is installed at a time; the
// layer's calls forward to it.

#include "compat/freesl/FreeSL.h"

namespace plat {

class FreeSLBackend {
 public:
  virtual ~FreeSLBackend() = default;
  virtual void SetIoCallbacks(const FSLio_callbacks& callbacks) = 0;
  virtual void SetErrorCallback(FSLerror_callback callback) = 0;
  virtual void SetAutoUpdateSleepDuration(double duration) = 0;
  virtual void SetAutoUpdate(bool on) = 0;
  virtual bool Init(FSL_SOUND_SYSTEM system) = 0;
  virtual void ShutDown() = 0;
  virtual FSLbuffer LoadBufferFromData(const char* format, const void* data, size_t size) = 0;
  virtual FSLbuffer LoadBufferFromFile(const char* format, const char* path, size_t allowance) = 0;
  virtual FSLbuffer_state BufferState(FSLbuffer buffer) = 0;
  virtual void SetBufferAllowance(FSLbuffer buffer, size_t allowance) = 0;
  virtual size_t BufferSize(FSLbuffer buffer) = 0;
  virtual void DestroyBuffer(FSLbuffer buffer) = 0;
  virtual FSLsound CreateSoundFromBuffer(FSLbuffer buffer) = 0;
  virtual FSLsound StreamSound(const char* path) = 0;
  virtual void FreeSound(FSLsound sound, bool music) = 0;
  virtual void Play(FSLsound sound) = 0;
  virtual void Stop(FSLsound sound) = 0;
  virtual void Pause(FSLsound sound) = 0;
  virtual bool IsPlaying(FSLsound sound) = 0;
  virtual bool IsPaused(FSLsound sound) = 0;
  virtual void SetGain(FSLsound sound, float gain) = 0;
  virtual void SetLooping(FSLsound sound, bool loop) = 0;
  virtual void SetSourceRelative(FSLsound sound, bool relative) = 0;
  virtual bool IsSourceRelative(FSLsound sound) = 0;
  virtual void SetPosition(FSLsound sound, float x, float y, float z) = 0;
  virtual void SetVelocity(FSLsound sound, float x, float y, float z) = 0;
  virtual void SetListenerPosition(float x, float y, float z) = 0;
  virtual void SetListenerVelocity(float x, float y, float z) = 0;
  virtual void SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY,
                                      float upZ) = 0;
};

class NullFreeSLBackend;
class OpenALFreeSLBackend;

// Replaces the backend by a recording null backend (returned), until another is installed.
NullFreeSLBackend& InstallNullFreeSLBackend();
// Replaces the backend by an OpenAL backend on a loopback device of that rate (16-bit
// stereo) that renders only when the test asks (OpenALFreeSLBackend::Render) and whose
// streams are fed only by OpenALFreeSLBackend::UpdateStreams (auto-update starts no thread).
OpenALFreeSLBackend& InstallLoopbackFreeSLBackend(int sampleRate);
// Back to the OpenAL backend on the default output (the backend in use from the start).
void InstallOpenALFreeSLBackend();

}  // namespace plat
