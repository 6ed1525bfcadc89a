// The OpenAL backend (OpenALFreeSLBackendState.h): the caller's calls that set the layer
// up and end it, and those on the voices, each a source on a buffer or a stream.
#include "compat/freesl/openal/OpenALFreeSLBackend.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "compat/freesl/openal/OpenALFreeSLBackendState.h"

namespace plat {
namespace {

using openal::kStreamBuffers;
using State = OpenALFreeSLBackend::State;
using Stream = State::Stream;
using Call = State::Call;

}  // namespace

// Sounds and buffers draw on this one counter. When it wraps to 0 it goes on at 1, because the
// calls that make a sound or a buffer return 0 for failure.
uint32_t State::NewHandle() {
  const uint32_t handle = nextHandle++;
  if (nextHandle == 0) nextHandle = 1;
  return handle;
}

State::Sound* State::Find(FSLsound handle) {
  auto found = sounds.find(handle);
  return found == sounds.end() ? nullptr : &found->second;
}

ALint State::SourceInt(ALuint source, ALenum what) {
  ALint value = 0;
  alGetSourcei(source, what, &value);
  return value;
}

bool State::VoicePlaying(Sound& sound) {
  if (sound.paused) return true;
  if (sound.stream) return StreamPlaying(sound);
  // Waiting for its buffer's next part counts as playing.
  const Buffer* buffer = FindBuffer(sound.buffer);
  // Without the test of started, a voice that was stopped, or never played, would count as playing
  // for as long as its buffer fills.
  if (sound.started && buffer && buffer->filling) return true;
  return SourceInt(sound.source, AL_SOURCE_STATE) == AL_PLAYING;
}

// Detaches the queue before any buffer is deleted, since OpenAL refuses to delete one that a
// source still holds. A stream being read is only marked, because the read is still using its
// decoder. The entry in the table is left for the caller to erase.
void State::Release(Sound& sound) {
  alSourceStop(sound.source);
  alSourcei(sound.source, AL_BUFFER, 0);
  alDeleteSources(1, &sound.source);
  if (Stream* stream = sound.stream.get()) {
    alDeleteBuffers(kStreamBuffers, stream->buffers);
    if (stream->busy) {
      stream->letGo = true;
      stream->cut = true;
    } else {
      Close(stream->decoder);
    }
  }
  sound.stream.reset();
}

// Copies the functions out, so that the caller can open and read files after the lock is let go,
// as LoadBufferFromFile does. A null path or a missing context fails without a message.
bool State::FileFunctions(const char* path, const char* toDo, FSLio_callbacks& io) {
  Call call(*this);
  if (!context || !path) return false;
  if (!haveIo) {
    Report(true, std::string("no file functions to ") + toDo + " " + path);
    return false;
  }
  io = this->io;
  return true;
}

OpenALFreeSLBackend::OpenALFreeSLBackend() : m_state(std::make_unique<State>()) {}

OpenALFreeSLBackend::OpenALFreeSLBackend(int loopbackRate) : OpenALFreeSLBackend() {
  m_state->loopbackRate = loopbackRate;
}

// After an earlier ShutDown this one finds no threads to join, empty tables and no context or
// device.
OpenALFreeSLBackend::~OpenALFreeSLBackend() { ShutDown(); }

void OpenALFreeSLBackend::SetIoCallbacks(const FSLio_callbacks& callbacks) {
  Call call(*m_state);
  call->io = callbacks;
  call->haveIo =
      callbacks.open && callbacks.close && callbacks.read && callbacks.tell && callbacks.seek;
}

void OpenALFreeSLBackend::SetErrorCallback(FSLerror_callback callback) {
  Call call(*m_state);
  call->onError = callback;
}

void OpenALFreeSLBackend::SetAutoUpdateSleepDuration(double) {}

bool OpenALFreeSLBackend::Init(FSL_SOUND_SYSTEM system) {
  State& s = *m_state;
  Call call(s);
  // The three accepted values lead to the same output; the choice has no further effect.
  if (system != 2 && system != 5 && system != 7) {
    s.Report(true, "unknown sound system " + std::to_string(system));
    return false;
  }
  if (s.context) return true;
  // ShutDown leaves this set, and StartDecoding starts no thread while it is. Left set, a buffer
  // read from its file would never get past its first part.
  s.decodeStop = false;
  if (s.loopbackRate > 0) {
    if (!s.OpenLoopback(s.loopbackRate)) {
      s.Report(true, "the loopback output could not be opened");
      return false;
    }
    return true;
  }
  // A capture path that is not empty skips the sound device altogether: the silent output is what
  // writes the file.
  const char* capture = std::getenv("VANTRELL_SOUND_CAPTURE");
  s.capturePath = capture ? capture : "";
  if (s.capturePath.empty()) {
    if (ALCdevice* opened = alcOpenDevice(nullptr)) {
      if (s.OpenContext(opened, nullptr)) return true;
      // OpenContext does not close the device when it fails, so that falls to its caller.
      alcCloseDevice(opened);
    }
    s.Report(false, "no sound output could be opened; playing into a silent output");
  }
  return s.StartSilentOutput();
}

// Ends the threads first, then lets go of the voices, the buffers they hold, the context and the
// device, in that order, as each step needs the one before it.
void OpenALFreeSLBackend::ShutDown() {
  SetAutoUpdate(false);
  State& s = *m_state;
  std::thread rendering, decoding;
  {
    // The stop flags change under the lock because the decoding thread tests its flag and goes to
    // wait under the same lock. Otherwise the wake could fall between the two and be lost.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.renderStop = true;
    s.renderWake.notify_all();
    // The threads are moved out and joined without the lock. Both loops take it again before they
    // end, so joining with it held would never return.
    rendering = std::move(s.renderThread);
    s.decodeStop = true;
    for (auto& entry : s.buffers) {
      // The read under way is given this flag, so the join need not wait for a whole part.
      if (entry.second.filling) entry.second.filling->cancel = true;
    }
    s.decodeWake.notify_all();
    decoding = std::move(s.decodeThread);
    if (decoding.joinable()) ++s.waitingForDecoding;
  }
  if (rendering.joinable()) rendering.join();
  const bool waited = decoding.joinable();
  if (waited) decoding.join();
  Call call(s);
  if (waited) --s.waitingForDecoding;
  for (auto& entry : s.sounds) s.Release(entry.second);
  s.sounds.clear();
  for (auto& entry : s.buffers) {
    // No check of busy is needed, as the decoding thread has ended.
    if (entry.second.filling) State::CloseFile(*entry.second.filling);
    if (!entry.second.parts.empty())
      alDeleteBuffers(ALsizei(entry.second.parts.size()), entry.second.parts.data());
  }
  s.buffers.clear();
  // Render mixes under this mutex alone, so holding it keeps the device from closing in the middle
  // of a mix. It is taken after the layer's lock, the same order as when Init opens a context.
  std::lock_guard<std::mutex> mixing(s.mixMutex);
  if (s.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
  }
  if (s.device) alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
  s.silent = false;
}

FSLsound OpenALFreeSLBackend::CreateSoundFromBuffer(FSLbuffer buffer) {
  State& s = *m_state;
  Call call(s);
  const State::Buffer* found = s.FindBuffer(buffer);
  if (!found || !s.context) return 0;
  // Clears any older error, so that the check below sees only that of alGenSources.
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    s.Report(true, "no free voice for a sound");
    return 0;
  }
  // Stereo data is placed like mono data, so pan reaches it too.
  if (s.spatialize) alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
  const FSLsound handle = s.NewHandle();
  State::Sound& sound = s.sounds[handle];
  sound.source = source;
  sound.buffer = buffer;
  // Only the parts decoded so far are queued; Extend adds the later ones as they come.
  s.QueueParts(sound, *found);
  s.ApplyLooping(sound, *found);
  return handle;
}

void OpenALFreeSLBackend::FreeSound(FSLsound handle, bool) {
  State& s = *m_state;
  Call call(s);
  auto found = s.sounds.find(handle);
  if (found == s.sounds.end()) return;
  s.Release(found->second);
  s.sounds.erase(found);
}

void OpenALFreeSLBackend::Play(FSLsound handle) {
  State& s = *m_state;
  Call call(s);
  State::Sound* sound = s.Find(handle);
  if (!sound) return;
  if (!sound->stream) {
    const State::Buffer* buffer = s.FindBuffer(sound->buffer);
    if (!buffer) {
      // DestroyBuffer took the buffer away. A pause left set would make the silent voice count as
      // playing.
      sound->paused = false;
      return;
    }
    const ALint state = s.SourceInt(sound->source, AL_SOURCE_STATE);
    if (sound->paused) {
      sound->paused = false;
      // One that ran short plays the parts that came since, or waits for them.
      if (state == AL_STOPPED && !std::exchange(sound->freshQueue, false)) {
        alSourcei(sound->source, AL_BUFFER, 0);
        // With three parts played out, firstPart becomes 3. If the voice loops, ApplyLooping
        // queues parts 0 to 2 again behind the rest once the buffer is whole.
        sound->firstPart = sound->nextPart;
        return;
      }
    } else if (state != AL_INITIAL) {
      // A voice that is already playing also starts over here, unlike a stream, which plays on. In
      // the initial state the queue is still unplayed and needs no rebuilding.
      s.QueueFromTheStart(*sound, *buffer);
    }
    sound->started = true;
    alSourcePlay(sound->source);
    return;
  }
  if (sound->paused) {
    sound->paused = false;
    // The lock is handed on with the handle, not the Sound: reading lets the lock go, and another
    // call may free the sound meanwhile.
    s.Feed(call.Lock(), handle);
    return;
  }
  if (sound->started && s.StreamPlaying(*sound)) return;
  // Stopped, or played to its end, it starts again; made and not played yet, it plays
  // what it queued when it was made.
  Stream& stream = *sound->stream;
  const bool again = stream.rewind || (stream.ended && stream.played);
  // Set only after the test above, which needs to know whether the stream was played before this
  // call.
  stream.played = true;
  if (again) {
    s.Rewind(call.Lock(), handle);
    return;
  }
  sound->started = true;
  s.Feed(call.Lock(), handle);
}

void OpenALFreeSLBackend::Stop(FSLsound handle) {
  State& s = *m_state;
  Call call(s);
  State::Sound* sound = s.Find(handle);
  if (!sound) return;
  alSourceStop(sound->source);
  sound->paused = false;
  // Keeps Extend from starting the voice again when a new part arrives, and ends its buffer's
  // precedence in NextToFill.
  sound->started = false;
  sound->freshQueue = false;
  if (Stream* stream = sound->stream.get()) {
    // A read under way ends after its chunk, and what it read is dropped.
    stream->rewind = true;
    ++stream->stops;
    if (stream->busy) stream->cut = true;
  }
}

void OpenALFreeSLBackend::Pause(FSLsound handle) {
  State& s = *m_state;
  Call call(s);
  State::Sound* sound = s.Find(handle);
  if (!sound) return;
  // Since paused alone makes VoicePlaying true, it is set only on a voice that was playing. One
  // waiting for its next part has a stopped source, which alSourcePause leaves as it is; the flag
  // then holds it back in Extend.
  if (sound->paused || !s.VoicePlaying(*sound)) return;
  alSourcePause(sound->source);
  sound->paused = true;
}

bool OpenALFreeSLBackend::IsPlaying(FSLsound handle) {
  State& s = *m_state;
  Call call(s);
  State::Sound* sound = s.Find(handle);
  return sound && s.VoicePlaying(*sound);
}

bool OpenALFreeSLBackend::IsPaused(FSLsound handle) {
  Call call(*m_state);
  State::Sound* sound = call->Find(handle);
  return sound && sound->paused;
}

void OpenALFreeSLBackend::SetGain(FSLsound handle, float gain) {
  Call call(*m_state);
  if (State::Sound* sound = call->Find(handle))
    alSourcef(sound->source, AL_GAIN, std::max(0.0f, gain));
}

void OpenALFreeSLBackend::SetLooping(FSLsound handle, bool loop) {
  Call call(*m_state);
  State::Sound* sound = call->Find(handle);
  if (!sound) return;
  // A queued source does not loop by itself: the stream starts its file again instead.
  if (Stream* stream = sound->stream.get()) {
    stream->looping = loop;
    // A short file may have been read to its end before looping was asked for: its next
    // refill starts it again (one being read: once its read returns).
    if (loop && stream->ended && !stream->failed && !stream->busy) {
      stream->decoder.startPending = true;
      stream->decoder.dataEnded = false;
      stream->ended = false;
    }
  } else {
    // The wish is kept even while the buffer fills. ApplyLooping turns looping on only once the
    // buffer is whole, or the voice would repeat just the parts it has.
    sound->looping = loop;
    if (const State::Buffer* buffer = call->FindBuffer(sound->buffer))
      call->ApplyLooping(*sound, *buffer);
  }
}

void OpenALFreeSLBackend::SetSourceRelative(FSLsound handle, bool relative) {
  Call call(*m_state);
  if (State::Sound* sound = call->Find(handle))
    alSourcei(sound->source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}

bool OpenALFreeSLBackend::IsSourceRelative(FSLsound handle) {
  Call call(*m_state);
  State::Sound* sound = call->Find(handle);
  return sound && call->SourceInt(sound->source, AL_SOURCE_RELATIVE) == AL_TRUE;
}

// The caller's z axis runs opposite to OpenAL's, so (1, 2, 3) is set as (1, 2, -3). Velocities and
// the listener's vectors are turned the same way and must stay in step, or sounds would be placed
// wrongly.
void OpenALFreeSLBackend::SetPosition(FSLsound handle, float x, float y, float z) {
  Call call(*m_state);
  if (State::Sound* sound = call->Find(handle)) alSource3f(sound->source, AL_POSITION, x, y, -z);
}

void OpenALFreeSLBackend::SetVelocity(FSLsound handle, float x, float y, float z) {
  Call call(*m_state);
  if (State::Sound* sound = call->Find(handle)) alSource3f(sound->source, AL_VELOCITY, x, y, -z);
}

void OpenALFreeSLBackend::SetListenerPosition(float x, float y, float z) {
  Call call(*m_state);
  // The listener belongs to the context, so a position given before Init is dropped, not kept for
  // later.
  if (call->context) alListener3f(AL_POSITION, x, y, -z);
}

void OpenALFreeSLBackend::SetListenerVelocity(float x, float y, float z) {
  Call call(*m_state);
  if (call->context) alListener3f(AL_VELOCITY, x, y, -z);
}

void OpenALFreeSLBackend::SetListenerOrientation(float atX, float atY, float atZ, float upX,
                                                 float upY, float upZ) {
  Call call(*m_state);
  // OpenAL takes the facing vector first, then up. A caller facing (0, 0, 1) becomes (0, 0, -1),
  // which is OpenAL's own default.
  const ALfloat orientation[6] = {atX, atY, -atZ, upX, upY, -upZ};
  if (call->context) alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace plat
