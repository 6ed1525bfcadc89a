// The OpenAL backend's streams (OpenALFreeSLBackendState.h): an Ogg Vorbis file read
// through the layer's I/O callbacks and decoded a quarter of a second at a time into the
// few OpenAL buffers queued on its voice, and the stream thread that refills them as they
// play. The file is read and decoded without the layer's lock, the stream marked busy; what
// was decoded is queued once the lock is back. What one opening or one refill may read is
// bounded (kMaxStreamReadBytes), so that a file of junk costs a refill no more than that.
#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "compat/freesl/openal/OpenALFreeSLBackendState.h"

namespace plat {
namespace {

using openal::AlFormat;
using openal::kStreamBuffers;
using openal::kThreadPeriod;
using State = OpenALFreeSLBackend::State;
using Decoder = State::Decoder;
using Stream = State::Stream;
using Call = State::Call;
using Chunks = std::vector<std::vector<char>>;

// The callbacks count bytes, so every read asks for single bytes. A read past what the
// opening or refill may take gives nothing, with errno set: the decoder takes that as a
// failed read, not as the end of the file.
size_t StreamRead(void* buffer, size_t size, size_t count, void* source) {
  Decoder& decoder = *static_cast<Decoder*>(source);
  if (size == 0 || count == 0) return 0;
  const size_t wanted = std::min(size * count, decoder.readBudget);
  if (wanted == 0) {
    decoder.overRead = true;
    errno = EFBIG;
    return 0;
  }
  const size_t bytes = std::min(decoder.io.read(buffer, 1, wanted, decoder.file), wanted);
  decoder.readBudget -= bytes;
  return bytes / size;
}

void Tell(Decoder& decoder, bool error, std::string text) {
  decoder.told.push_back({std::move(text), error});
}

// Opens the decoder on the stream's file from its start (again, to loop or rewind);
// false when that fails. Without a seek function the decoder reads the file from its
// start and never looks for its end. The opening may read kMaxStreamReadBytes, or, when
// a refill loops the stream, what that refill may still read.
bool StartFromTheBeginning(Decoder& decoder, bool inRefill = false) {
  if (decoder.vorbisOpen) ov_clear(&decoder.vorbis);
  decoder.vorbisOpen = false;
  decoder.sinceStart = false;
  decoder.startPending = false;
  if (!inRefill) decoder.readBudget = kMaxStreamReadBytes;
  decoder.overRead = false;
  if (decoder.io.seek(decoder.file, 0, 0) != 0) return false;
  const ov_callbacks callbacks{StreamRead, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&decoder, &decoder.vorbis, nullptr, 0, callbacks) != 0) return false;
  decoder.vorbisOpen = true;
  return true;
}

// Decodes the next part of the stream (a buffer's worth, whole frames) into `data`; false
// when there was nothing. Everything the refill reads, the openings of the rounds it loops
// through included, counts against its kMaxStreamReadBytes: a short round followed by junk
// is not read again and again for one buffer.
bool Fill(Decoder& decoder, std::vector<char>& data) {
  decoder.readBudget = kMaxStreamReadBytes;
  decoder.overRead = false;
  if (decoder.startPending && (!decoder.looping || !StartFromTheBeginning(decoder, true))) {
    decoder.dataEnded = true;
    return false;
  }
  data.assign(decoder.chunkBytes, 0);
  size_t got = 0;
  // Whether the round under way was started by this refill after another ended in it.
  bool startedHere = false;
  while (got < data.size() && !decoder.dataEnded) {
    int section = 0;
    const long read =
        ov_read(&decoder.vorbis, data.data() + got, int(data.size() - got), 0, 2, 1, &section);
    if (read == OV_HOLE) continue;
    if (read < 0 && !decoder.overRead) {
      Tell(decoder, true, "damaged Ogg Vorbis data in " + decoder.path);
      decoder.dataEnded = decoder.failed = true;
      break;
    }
    if (read <= 0) {
      // The end, or as far as one refill may read: a header or junk longer than that
      // ends the stream there.
      if (decoder.overRead && !decoder.toldOverRead) {
        decoder.toldOverRead = true;
        Tell(decoder, false,
             "a stream that reads more than " + std::to_string(kMaxStreamReadBytes) +
                 " bytes in one refill ends there: " + decoder.path);
      }
      // A looping stream starts again, unless it gave nothing since the last start (an
      // empty stream would loop for ever). Where this refill may read no more, the next
      // one starts it: a round this refill began short of reads is not judged empty.
      if (decoder.looping && decoder.overRead && (decoder.sinceStart || startedHere)) {
        decoder.startPending = true;
        break;
      }
      if (decoder.looping && decoder.sinceStart && !decoder.overRead) {
        startedHere = true;
        if (StartFromTheBeginning(decoder, true)) continue;
        if (decoder.overRead) {
          decoder.startPending = true;
          break;
        }
      }
      decoder.dataEnded = true;
      break;
    }
    const vorbis_info* info = ov_info(&decoder.vorbis, -1);
    if (!info || AlFormat(info->channels, 16) != decoder.format || info->rate != decoder.rate) {
      Tell(decoder, true, "the layout changes inside " + decoder.path);
      decoder.dataEnded = decoder.failed = true;
      break;
    }
    got += size_t(read);
    decoder.sinceStart = true;
  }
  const size_t frameBytes = decoder.format == AL_FORMAT_STEREO16 ? 4 : 2;
  data.resize(got - got % frameBytes);
  return !data.empty();
}

// Decodes chunks for that many buffers (fewer at the end, or once the read is cut).
Chunks Decode(Decoder& decoder, size_t room, const std::atomic<bool>* cut) {
  Chunks chunks;
  while (chunks.size() < room && !decoder.dataEnded && !(cut && *cut)) {
    std::vector<char> chunk;
    if (!Fill(decoder, chunk)) break;
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

}  // namespace

// The decoder's file and stream are let go.
void State::Close(Decoder& decoder) {
  if (decoder.vorbisOpen) ov_clear(&decoder.vorbis);
  decoder.vorbisOpen = false;
  if (decoder.file) decoder.io.close(decoder.file);
  decoder.file = nullptr;
}

// What the decoder had to say goes out with the next messages.
void State::HandOver(Decoder& decoder) {
  for (Message& message : decoder.told) pending.push_back(std::move(message));
  decoder.told.clear();
}

// Takes the buffers the source has played off its queue.
void State::Reclaim(Sound& sound) {
  // A source that ran dry still holds its voice, which keeps OpenAL Soft from letting
  // go of the played buffers until the source is stopped for good; and a stopped source
  // counts every buffer as played, so it goes back to its initial state before new
  // buffers are queued.
  const bool ranDry = SourceInt(sound.source, AL_SOURCE_STATE) == AL_STOPPED;
  if (ranDry) alSourceStop(sound.source);
  Unqueue(sound, SourceInt(sound.source, AL_BUFFERS_PROCESSED));
  if (ranDry) alSourceRewind(sound.source);
}

// Moves that many buffers from the head of the source's queue to the idle list.
void State::Unqueue(Sound& sound, ALint count) {
  for (ALint i = 0; i < count; ++i) {
    ALuint buffer = 0;
    alGetError();
    alSourceUnqueueBuffers(sound.source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) break;
    sound.stream->idle.push_back(buffer);
  }
}

// Queues the decoded chunks in the stream's idle buffers.
void State::QueueChunks(Sound& sound, const Chunks& chunks) {
  Stream& stream = *sound.stream;
  for (const std::vector<char>& chunk : chunks) {
    if (stream.idle.empty()) break;
    const ALuint buffer = stream.idle.back();
    alBufferData(buffer, stream.decoder.format, chunk.data(), ALsizei(chunk.size()),
                 stream.decoder.rate);
    stream.idle.pop_back();
    alSourceQueueBuffers(sound.source, 1, &buffer);
    // A device mixes on its own: the source may have run dry while the data was
    // queued. Then it played every buffer before this one, and started again it would
    // play them once more from the first, so they leave its queue.
    if (SourceInt(sound.source, AL_SOURCE_STATE) == AL_STOPPED) {
      alSourceStop(sound.source);
      Unqueue(sound, SourceInt(sound.source, AL_BUFFERS_QUEUED) - 1);
      alSourceRewind(sound.source);
    }
  }
}

// Reads and decodes what the stream's idle buffers take, the stream busy and the lock
// released, and queues it once the lock is back: unless the stream was stopped meanwhile
// (the next play starts it from the beginning), or let go (it is closed here).
void State::ReadAhead(std::unique_lock<std::mutex>& lock, FSLsound handle, bool fromTheStart) {
  Sound* sound = Find(handle);
  const std::shared_ptr<Stream> held = sound->stream;
  Stream& stream = *held;
  Decoder& decoder = stream.decoder;
  if (!fromTheStart) Reclaim(*sound);
  const size_t room = stream.idle.size();
  if (room == 0 || (!fromTheStart && stream.ended)) return;
  const unsigned stops = stream.stops;
  stream.busy = true;
  stream.cut = false;
  decoder.looping = stream.looping;
  lock.unlock();
  if (fromTheStart) decoder.dataEnded = decoder.failed = !StartFromTheBeginning(decoder);
  const Chunks chunks = Decode(decoder, room, &stream.cut);
  lock.lock();
  stream.busy = false;
  streamIdle.notify_all();
  HandOver(decoder);
  if (stream.letGo) {
    Close(decoder);
    return;
  }
  // Looping asked for while it was read, after the read had found its end.
  if (stream.looping && !decoder.looping && decoder.dataEnded && !decoder.failed) {
    decoder.startPending = true;
    decoder.dataEnded = false;
  }
  stream.ended = decoder.dataEnded;
  stream.failed = decoder.failed;
  Sound* now = Find(handle);
  if (now && now->stream == held && stream.stops == stops) QueueChunks(*now, chunks);
}

// Plays a started stream that has data queued and is not paused: one that ran short of
// data plays on as soon as data is queued again.
void State::Resume(Sound& sound) {
  if (!sound.started || sound.paused) return;
  if (SourceInt(sound.source, AL_SOURCE_STATE) != AL_PLAYING &&
      SourceInt(sound.source, AL_BUFFERS_QUEUED) > 0)
    alSourcePlay(sound.source);
}

// Starts the stream from its beginning. A read under way ends after its chunk, which is
// dropped; the first second is read again without the lock.
void State::Rewind(std::unique_lock<std::mutex>& lock, FSLsound handle) {
  Sound* sound = Find(handle);
  while (sound && sound->stream->busy) {
    sound->stream->cut = true;
    streamIdle.wait(lock);
    sound = Find(handle);
  }
  if (!sound) return;
  Stream& stream = *sound->stream;
  alSourceStop(sound->source);
  alSourcei(sound->source, AL_BUFFER, 0);
  stream.idle.assign(stream.buffers, stream.buffers + kStreamBuffers);
  stream.ended = stream.failed = false;
  stream.rewind = false;
  sound->started = true;
  ReadAhead(lock, handle, true);
  if ((sound = Find(handle))) Resume(*sound);
}

// The stream thread's work on one stream. A paused stream is left alone, one stopped waits
// for its next play (which starts it again), and one being read is refilled by its reader.
void State::Feed(std::unique_lock<std::mutex>& lock, FSLsound handle) {
  Sound* sound = Find(handle);
  if (!sound || !sound->stream || !sound->started || sound->paused || sound->stream->rewind) return;
  if (!sound->stream->busy) {
    ReadAhead(lock, handle, false);
    if (!(sound = Find(handle))) return;
  }
  Resume(*sound);
}

bool State::StreamPlaying(Sound& sound) {
  if (!sound.started) return false;
  if (!sound.stream->ended) return true;
  return SourceInt(sound.source, AL_SOURCE_STATE) == AL_PLAYING;
}

// Each stream once, in the order of their handles: the table may change while one is read.
void State::FeedStreams(std::unique_lock<std::mutex>& lock, bool onStreamThread) {
  FSLsound last = 0;
  while (context && !(onStreamThread && streamStop)) {
    const auto next = sounds.upper_bound(last);
    if (next == sounds.end()) return;
    last = next->first;
    if (next->second.stream) Feed(lock, last);
  }
}

void State::CutReads() {
  for (auto& entry : sounds) {
    if (entry.second.stream && entry.second.stream->busy) entry.second.stream->cut = true;
  }
}

void State::StreamLoop() {
  for (;;) {
    Call pass(*this);
    streamWake.wait_for(pass.Lock(), kThreadPeriod);
    if (streamStop) return;
    FeedStreams(pass.Lock(), true);
  }
}

void OpenALFreeSLBackend::UpdateStreams() {
  Call call(*m_state);
  call->FeedStreams(call.Lock(), false);
}

void OpenALFreeSLBackend::SetAutoUpdate(bool on) {
  State& s = *m_state;
  std::thread ending;
  {
    Call call(s);
    if (s.loopbackRate > 0) return;  // the test feeds the streams itself
    if (on) {
      if (s.streamThread.joinable()) return;
      s.streamStop = false;
      s.streamThread = std::thread([&s] { s.StreamLoop(); });
      return;
    }
    if (!s.streamThread.joinable()) return;
    s.streamStop = true;
    s.CutReads();
    s.streamWake.notify_all();
    ending = std::move(s.streamThread);
  }
  ending.join();
}

FSLsound OpenALFreeSLBackend::StreamSound(const char* path) {
  State& s = *m_state;
  FSLio_callbacks io{};
  if (!s.FileFunctions(path, "stream", io)) return 0;
  // The file is opened and its first second read and decoded here, without the lock: no
  // one else knows the stream yet.
  auto stream = std::make_shared<State::Stream>();
  Decoder& decoder = stream->decoder;
  decoder.io = io;
  decoder.path = path;
  decoder.file = io.open(path, "rb");
  std::string refused;
  Chunks chunks;
  if (!decoder.file) {
    refused = std::string("cannot open ") + path;
  } else if (!StartFromTheBeginning(decoder)) {
    refused = decoder.overRead ? "a stream whose opening reads more than " +
                                     std::to_string(kMaxStreamReadBytes) + " bytes: " + path
                               : std::string("not an Ogg Vorbis stream: ") + path;
  } else {
    const vorbis_info* info = ov_info(&decoder.vorbis, -1);
    const bool fits = info && info->channels >= 1 && info->channels <= 2 &&
                      info->rate >= kMinSampleRate && info->rate <= kMaxSampleRate;
    if (fits) {
      decoder.format = AlFormat(info->channels, 16);
      decoder.rate = int(info->rate);
      // Whole frames: the decoder refuses to write into less room than one frame.
      decoder.chunkBytes = size_t(info->rate / kStreamBuffers) * size_t(info->channels) * 2;
      chunks = Decode(decoder, kStreamBuffers, nullptr);
    } else {
      refused = std::string("not 1 or 2 channels at a usable rate: ") + path;
    }
  }
  Call call(s);
  s.HandOver(decoder);
  if (refused.empty() && !s.context) {
    State::Close(decoder);  // shut down meanwhile
    return 0;
  }
  if (refused.empty()) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() == AL_NO_ERROR) alGenBuffers(kStreamBuffers, stream->buffers);
    if (alGetError() == AL_NO_ERROR) {
      // Music plays where the listener is, wherever the listener goes.
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      stream->idle.assign(stream->buffers, stream->buffers + kStreamBuffers);
      stream->ended = decoder.dataEnded;
      stream->failed = decoder.failed;
      const FSLsound handle = s.NewHandle();
      State::Sound& sound = s.sounds[handle];
      sound.source = source;
      sound.stream = std::move(stream);
      s.QueueChunks(sound, chunks);
      return handle;
    }
    if (source) alDeleteSources(1, &source);
    refused = std::string("no free voice to stream ") + path;
  }
  State::Close(decoder);
  s.Report(true, refused);
  return 0;
}

}  // namespace plat
