/*
 * Forwards each fsl call to the one backend object installed at that moment, adding no checks,
 * locks or state of its own. The backend sits in a single static slot: a call that finds the slot
 * empty first fills it with the default OpenAL backend, while the install functions replace
 * whatever is there. Callbacks, settings and handles therefore belong to the backend that received
 * them, and a program or test that wants another backend installs it before making its first
 * calls.
 */
#include "compat/freesl/FreeSL.h"

#include <memory>

#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/null/NullFreeSLBackend.h"
#include "compat/freesl/openal/OpenALFreeSLBackend.h"

namespace plat {
namespace {

// A static inside a function is built on first use, so the slot is ready even for a call made
// while other static objects are still being constructed.
std::unique_ptr<FreeSLBackend>& Installed() {
  static std::unique_ptr<FreeSLBackend> backend;
  return backend;
}

FreeSLBackend& Backend() {
  // Bound by reference, so that the backend made on the next line lands in the shared slot and
  // later calls find it.
  std::unique_ptr<FreeSLBackend>& backend = Installed();
  if (!backend) backend = std::make_unique<OpenALFreeSLBackend>();
  return *backend;
}

// The new backend is fully constructed before the old one goes, so a constructor that throws
// leaves the old one installed.
template <class T, class... Args>
T& Install(Args... args) {
  auto backend = std::make_unique<T>(args...);
  // Taken before the move empties the local pointer; the object itself stays where it is, so the
  // reference remains good.
  T& result = *backend;
  // Destroys the previous backend, which ends the life of any reference an earlier install
  // returned.
  Installed() = std::move(backend);
  return result;
}

}  // namespace

NullFreeSLBackend& InstallNullFreeSLBackend() { return Install<NullFreeSLBackend>(); }

OpenALFreeSLBackend& InstallLoopbackFreeSLBackend(int sampleRate) {
  return Install<OpenALFreeSLBackend>(sampleRate);
}

void InstallOpenALFreeSLBackend() { Install<OpenALFreeSLBackend>(); }

}  // namespace plat

using plat::Backend;

// Nothing is kept here to hand to a backend installed later, so callbacks have to be set again
// after an install.
void fslSetIoCallbacks(const FSLio_callbacks& callbacks) { Backend().SetIoCallbacks(callbacks); }
void fslSetErrorCallback(FSLerror_callback callback) { Backend().SetErrorCallback(callback); }
void fslSetAutoUpdateSleepDuration(double duration) {
  Backend().SetAutoUpdateSleepDuration(duration);
}
void fslSetAutoUpdate(bool on) { Backend().SetAutoUpdate(on); }
bool fslInit(FSL_SOUND_SYSTEM system) { return Backend().Init(system); }
// The backend stays in its slot, so a later fslInit reaches the same object.
void fslShutDown() { Backend().ShutDown(); }
// The reserved last argument is dropped, whatever its value.
FSLbuffer fslLoadBufferFromData(const char* format, const void* data, size_t size, void*) {
  return Backend().LoadBufferFromData(format, data, size);
}
FSLbuffer fslLoadBufferFromFile(const char* format, const char* path, size_t allowance) {
  return Backend().LoadBufferFromFile(format, path, allowance);
}
FSLbuffer_state fslGetBufferState(FSLbuffer buffer) { return Backend().BufferState(buffer); }
void fslSetBufferAllowance(FSLbuffer buffer, size_t allowance) {
  Backend().SetBufferAllowance(buffer, allowance);
}
size_t fslGetBufferSize(FSLbuffer buffer) { return Backend().BufferSize(buffer); }
void fslDestroyBuffer(FSLbuffer buffer) { Backend().DestroyBuffer(buffer); }
FSLsound fslCreateSoundFromBuffer(FSLbuffer buffer) {
  return Backend().CreateSoundFromBuffer(buffer);
}
FSLsound fslStreamSound(const char* path) { return Backend().StreamSound(path); }
void fslFreeSound(FSLsound sound, bool music) { Backend().FreeSound(sound, music); }
void fslSoundPlay(FSLsound sound) { Backend().Play(sound); }
void fslSoundStop(FSLsound sound) { Backend().Stop(sound); }
void fslSoundPause(FSLsound sound) { Backend().Pause(sound); }
bool fslSoundIsPlaying(FSLsound sound) { return Backend().IsPlaying(sound); }
bool fslSoundIsPaused(FSLsound sound) { return Backend().IsPaused(sound); }
void fslSoundSetGain(FSLsound sound, float gain) { Backend().SetGain(sound, gain); }
void fslSoundSetLooping(FSLsound sound, bool loop) { Backend().SetLooping(sound, loop); }
void fslSoundSetSourceRelative(FSLsound sound, bool relative) {
  Backend().SetSourceRelative(sound, relative);
}
bool fslSoundIsSourceRelative(FSLsound sound) { return Backend().IsSourceRelative(sound); }
void fslSoundSetPosition(FSLsound sound, float x, float y, float z) {
  Backend().SetPosition(sound, x, y, z);
}
void fslSoundSetVelocity(FSLsound sound, float x, float y, float z) {
  Backend().SetVelocity(sound, x, y, z);
}
void fslSetListenerPosition(float x, float y, float z) { Backend().SetListenerPosition(x, y, z); }
void fslSetListenerVelocity(float x, float y, float z) { Backend().SetListenerVelocity(x, y, z); }
void fslSetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) {
  Backend().SetListenerOrientation(atX, atY, atZ, upX, upY, upZ);
}
