// The OpenAL backend's decoding thread (OpenALFreeSLBackendState.h): it fills the buffers
// that are read from their files while they play, a part at a time (each part twice as
// long as the one before, up to kMaxPartBytes), the buffers a voice plays first, and the
// one that holds least among equals. The file is read and decoded outside the layer's
// lock; the part is added and given to the buffer's voices under it.
#include <algorithm>
#include <string>
#include <vector>

#include "compat/freesl/openal/OpenALFreeSLBackendState.h"

namespace plat {
namespace {

using openal::kMaxPartBytes;
using State = OpenALFreeSLBackend::State;

}  // namespace

// Gives every voice on the buffer the parts it has not had. A voice that played all it
// had (a stopped source counts every part in its queue as played) lets those go and
// goes on with the new ones; a paused one does when it is continued. One that ran short
// while paused already holds only parts to come (freshQueue), which it keeps. The state
// is looked at once the parts are queued: a device mixes on its own, and a voice that
// runs out just before they join its queue stops with them unplayed in it.
void State::Extend(FSLbuffer handle, const Buffer& buffer) {
  for (auto& entry : sounds) {
    Sound& sound = entry.second;
    if (sound.buffer != handle || sound.stream) continue;
    const size_t given = sound.nextPart;
    QueueParts(sound, buffer);
    const bool ranShort = sound.started && !sound.freshQueue &&
                          SourceInt(sound.source, AL_SOURCE_STATE) == AL_STOPPED;
    if (ranShort) {
      alSourcei(sound.source, AL_BUFFER, 0);
      sound.firstPart = sound.nextPart = given;
      QueueParts(sound, buffer);
    }
    if (!buffer.filling) ApplyLooping(sound, buffer);
    if (ranShort && sound.paused) sound.freshQueue = true;
    if (ranShort && !sound.paused) alSourcePlay(sound.source);
  }
}

// The buffer to fill next: among those with room, those a voice plays first, and among
// equals the one that holds least (a sound just started before one far ahead).
State::Buffer* State::NextToFill(FSLbuffer& handle) {
  std::vector<FSLbuffer> played;
  for (const auto& entry : sounds) {
    if (entry.second.started && entry.second.buffer) played.push_back(entry.second.buffer);
  }
  Buffer* chosen = nullptr;
  bool chosenPlayed = false;
  for (auto& entry : buffers) {
    Buffer& buffer = entry.second;
    const Filling* filling = buffer.filling.get();
    if (!filling || filling->busy || filling->cancel || !HasRoom(buffer)) continue;
    const bool isPlayed = std::find(played.begin(), played.end(), entry.first) != played.end();
    if (chosen && (chosenPlayed && !isPlayed)) continue;
    if (chosen && chosenPlayed == isPlayed && buffer.bytes >= chosen->bytes) continue;
    chosen = &buffer;
    chosenPlayed = isPlayed;
    handle = entry.first;
  }
  return chosen;
}

// The decoding thread: fills buffers a part at a time, the file read and decoded
// outside the lock, the part added and queued under it.
void State::DecodeLoop() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!decodeStop) {
    FSLbuffer handle = 0;
    Buffer* buffer = NextToFill(handle);
    if (!buffer) {
      decodeWake.wait(lock);
      continue;
    }
    Filling& filling = *buffer->filling;
    const size_t wanted = std::min(filling.nextPartBytes, filling.allowance - buffer->bytes);
    filling.busy = true;
    lock.unlock();
    std::vector<uint8_t> samples;
    std::string error;
    bool end = !filling.reader->Read(samples, wanted, error, &filling.cancel);
    if (!end && !filling.cancel && filling.reader->AtEnd()) {
      end = true;
      error = filling.reader->Failure();
    }
    lock.lock();
    filling.busy = false;
    decodeIdle.notify_all();
    if (filling.cancel) continue;  // the buffer is being destroyed
    if (!AddPart(*buffer, samples)) {
      end = true;
      error = "no sound buffer could be made";
    }
    filling.nextPartBytes = std::min(filling.nextPartBytes * 2, kMaxPartBytes);
    if (!error.empty()) Report(true, error + " in " + filling.path + "; its sound ends there");
    if (end) {
      CloseFile(filling);
      buffer->filling.reset();
    }
    Extend(handle, *buffer);
    // The messages go out without the lock, as a call's do.
    std::vector<Message> messages;
    messages.swap(pending);
    const FSLerror_callback callback = onError;
    lock.unlock();
    if (callback) {
      for (const Message& message : messages) callback(message.text.c_str(), message.error);
    }
    lock.lock();
  }
}

void State::StartDecoding() {
  // A buffer read from its file while the shutdown waits for the thread to end, which
  // could start another here, stays as it is: the shutdown lets it go with the others.
  if (decodeThread.joinable() || decodeStop) return;
  decodeThread = std::thread([this] { DecodeLoop(); });
}

}  // namespace plat
