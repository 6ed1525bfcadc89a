// The OpenAL backend's buffers (OpenALFreeSLBackendState.h): a sound decoded whole from
// bytes in memory, or read from its file while it plays (the header and first part at
// once, the rest by the decoding thread up to the caller's allowance), each held as the
// OpenAL buffers of its parts in order; and the parts' queues on the voices that play
// them.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compat/freesl/openal/OpenALFreeSLBackendState.h"

namespace plat {
namespace {

using openal::AlFormat;
using State = OpenALFreeSLBackend::State;
using Call = State::Call;

size_t FileRead(void* into, size_t bytes, void* source) {
  auto& filling = *static_cast<State::Filling*>(source);
  return std::min(filling.io.read(into, 1, bytes, filling.file), bytes);
}

}  // namespace

State::Buffer* State::FindBuffer(FSLbuffer handle) {
  auto found = buffers.find(handle);
  return found == buffers.end() ? nullptr : &found->second;
}

// The samples as one more OpenAL buffer at the end of the buffer; false when OpenAL
// refuses them.
bool State::AddPart(Buffer& buffer, const std::vector<uint8_t>& samples) {
  if (samples.empty()) return true;
  alGetError();
  ALuint name = 0;
  alGenBuffers(1, &name);
  if (alGetError() != AL_NO_ERROR) return false;
  alBufferData(name, buffer.format, samples.data(), ALsizei(samples.size()), buffer.rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &name);
    return false;
  }
  buffer.parts.push_back(name);
  buffer.bytes += samples.size();
  return true;
}

// The file is let go (the decoding thread no longer uses it).
void State::CloseFile(Filling& filling) {
  filling.reader.reset();
  if (filling.file) filling.io.close(filling.file);
  filling.file = nullptr;
}

// Room for at least one frame below the allowance.
bool State::HasRoom(const Buffer& buffer) {
  const Filling& filling = *buffer.filling;
  return filling.allowance > buffer.bytes &&
         filling.allowance - buffer.bytes >= filling.reader->FrameBytes();
}

// Queues the parts the voice has not been given yet.
void State::QueueParts(Sound& sound, const Buffer& buffer) {
  if (sound.nextPart >= buffer.parts.size()) return;
  alSourceQueueBuffers(sound.source, ALsizei(buffer.parts.size() - sound.nextPart),
                       buffer.parts.data() + sound.nextPart);
  sound.nextPart = buffer.parts.size();
}

// A voice loops its queue once its buffer is whole. One that let parts go when it ran
// short queues them again after the rest, so that its queue holds the whole sound from
// where it is, round to there.
void State::ApplyLooping(Sound& sound, const Buffer& buffer) {
  if (!buffer.filling && sound.looping && sound.firstPart > 0) {
    alSourceQueueBuffers(sound.source, ALsizei(sound.firstPart), buffer.parts.data());
    sound.firstPart = 0;
  }
  const bool loop = sound.looping && !buffer.filling;
  alSourcei(sound.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// Stops the voice and queues the buffer's parts on it from the first.
void State::QueueFromTheStart(Sound& sound, const Buffer& buffer) {
  alSourceStop(sound.source);
  alSourcei(sound.source, AL_BUFFER, 0);
  sound.firstPart = sound.nextPart = 0;
  sound.freshQueue = false;
  QueueParts(sound, buffer);
  ApplyLooping(sound, buffer);
}

FSLbuffer OpenALFreeSLBackend::LoadBufferFromData(const char* format, const void* data,
                                                  size_t size) {
  State& s = *m_state;
  // Decoded before the lock is taken: a whole Ogg Vorbis file takes a while.
  PcmSound pcm;
  std::string error;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const bool decoded = DecodeSound(format, bytes, size, pcm, error);
  std::vector<uint8_t> samples;
  if (decoded) samples.assign(pcm.samples, pcm.samples + pcm.bytes);
  Call call(s);
  if (!decoded) {
    s.Report(true, error);
    return 0;
  }
  if (!s.context) return 0;
  State::Buffer made;
  made.format = AlFormat(pcm.channels, pcm.bitsPerSample);
  made.rate = pcm.sampleRate;
  if (!s.AddPart(made, samples)) {
    s.Report(true, "no sound buffer could be made");
    return 0;
  }
  const FSLbuffer handle = s.NewHandle();
  s.buffers[handle] = std::move(made);
  return handle;
}

FSLbuffer OpenALFreeSLBackend::LoadBufferFromFile(const char* format, const char* path,
                                                  size_t allowance) {
  State& s = *m_state;
  FSLio_callbacks io{};
  if (!s.FileFunctions(path, "read", io)) return 0;
  // The header and the first part are read here, outside the lock, as the decoding
  // thread reads the rest.
  auto filling = std::make_unique<State::Filling>();
  filling->io = io;
  filling->path = path;
  filling->allowance = std::min(allowance, kFslMaxBufferBytes);
  filling->file = io.open(path, "rb");
  std::string error = "cannot open";
  std::vector<uint8_t> first;
  bool ok = filling->file != nullptr;
  bool end = true;
  if (ok) {
    filling->reader = SoundReader::Open(format, FileRead, filling.get(), 0, error);
    ok = filling->reader != nullptr;
  }
  if (ok) {
    ok = filling->reader->Read(first, std::min(kFslFirstPartBytes, filling->allowance), error);
    end = !ok || filling->reader->AtEnd();
    if (ok && end && first.empty()) {
      ok = false;
      error = filling->reader->Failure().empty() ? "no samples" : filling->reader->Failure();
    }
  }
  Call call(s);
  if (ok && !s.context) ok = false;
  State::Buffer made;
  if (ok) {
    made.format = AlFormat(filling->reader->Channels(), filling->reader->BitsPerSample());
    made.rate = filling->reader->SampleRate();
    if (!s.AddPart(made, first)) {
      ok = false;
      error = "no sound buffer could be made";
    }
  }
  if (!ok || end) {
    if (ok && !filling->reader->Failure().empty())
      s.Report(true, filling->reader->Failure() + " in " + path + "; its sound ends there");
    if (filling->file) State::CloseFile(*filling);
    if (!ok) {
      if (!made.parts.empty()) alDeleteBuffers(ALsizei(made.parts.size()), made.parts.data());
      s.Report(true, error + ": " + path);
      return 0;
    }
  } else {
    made.filling = std::move(filling);
    s.StartDecoding();
    s.decodeWake.notify_all();
  }
  const FSLbuffer handle = s.NewHandle();
  s.buffers[handle] = std::move(made);
  return handle;
}

FSLbuffer_state OpenALFreeSLBackend::BufferState(FSLbuffer buffer) {
  Call call(*m_state);
  const State::Buffer* found = call->FindBuffer(buffer);
  if (!found || !found->filling) return FSL_BUFFER_WHOLE;
  return State::HasRoom(*found) ? FSL_BUFFER_FILLING : FSL_BUFFER_WAITING;
}

void OpenALFreeSLBackend::SetBufferAllowance(FSLbuffer buffer, size_t allowance) {
  Call call(*m_state);
  State::Buffer* found = call->FindBuffer(buffer);
  if (!found || !found->filling) return;
  found->filling->allowance = std::min(allowance, kFslMaxBufferBytes);
  call->decodeWake.notify_all();
}

size_t OpenALFreeSLBackend::BufferSize(FSLbuffer buffer) {
  Call call(*m_state);
  const State::Buffer* found = call->FindBuffer(buffer);
  return found ? found->bytes : 0;
}

void OpenALFreeSLBackend::DestroyBuffer(FSLbuffer buffer) {
  State& s = *m_state;
  Call call(s);
  State::Buffer* found = s.FindBuffer(buffer);
  if (!found) return;
  // The decoding thread lets the file go first: it sees the cancel within a block. The
  // lock is let go meanwhile, and another call may destroy the buffer, or shut the layer
  // down: the buffer is found again by its handle, and is done with when it is gone.
  if (found->filling) {
    found->filling->cancel = true;
    ++s.waitingForDecoding;
    s.decodeIdle.wait(call.Lock(), [&s, buffer] {
      const State::Buffer* now = s.FindBuffer(buffer);
      return !now || !now->filling || !now->filling->busy;
    });
    --s.waitingForDecoding;
    found = s.FindBuffer(buffer);
    if (!found) return;
    if (found->filling) State::CloseFile(*found->filling);
  }
  // OpenAL keeps a buffer that a source holds: every voice on it lets go first.
  for (auto& entry : s.sounds) {
    State::Sound& sound = entry.second;
    if (sound.buffer != buffer) continue;
    alSourceStop(sound.source);
    alSourcei(sound.source, AL_BUFFER, 0);
    sound.buffer = 0;
    sound.paused = false;
    sound.started = false;
  }
  if (!found->parts.empty()) alDeleteBuffers(ALsizei(found->parts.size()), found->parts.data());
  s.buffers.erase(buffer);
}

int OpenALFreeSLBackend::WaitingForDecoding() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->waitingForDecoding;
}

}  // namespace plat
