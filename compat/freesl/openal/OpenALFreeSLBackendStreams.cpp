// The OpenAL backend's streams (OpenALFreeSLBackendState.h): an Ogg Vorbis file read
// through the layer's I/O callbacks and decoded a quarter of a second at a time into the
// few OpenAL buffers queued on its voice, and the stream thread that refills them as they
// play. What one opening or one refill may read is bounded (kMaxStreamReadBytes), so that
// a file of junk costs a refill no more than that.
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
using Stream = State::Stream;
using Call = State::Call;

// The callbacks count bytes, so every read asks for single bytes. A read past what the
// opening or refill may take gives nothing, with errno set: the decoder takes that as a
// failed read, not as the end of the file.
size_t StreamRead(void* buffer, size_t size, size_t count, void* source) {
  Stream& stream = *static_cast<Stream*>(source);
  if (size == 0 || count == 0) return 0;
  const size_t wanted = std::min(size * count, stream.readBudget);
  if (wanted == 0) {
    stream.overRead = true;
    errno = EFBIG;
    return 0;
  }
  const size_t bytes = std::min(stream.io.read(buffer, 1, wanted, stream.file), wanted);
  stream.readBudget -= bytes;
  return bytes / size;
}

}  // namespace

// Opens the decoder on the stream's file from its start (again, to loop or rewind);
// false when that fails. Without a seek function the decoder reads the file from its
// start and never looks for its end. The opening may read kMaxStreamReadBytes, or, when
// a refill loops the stream, what that refill may still read.
bool State::StartFromTheBeginning(Stream& stream, bool inRefill) {
  if (stream.vorbisOpen) ov_clear(&stream.vorbis);
  stream.vorbisOpen = false;
  stream.sinceStart = false;
  stream.startPending = false;
  if (!inRefill) stream.readBudget = kMaxStreamReadBytes;
  stream.overRead = false;
  if (stream.io.seek(stream.file, 0, 0) != 0) return false;
  const ov_callbacks callbacks{StreamRead, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&stream, &stream.vorbis, nullptr, 0, callbacks) != 0) return false;
  stream.vorbisOpen = true;
  return true;
}

// Decodes the next part of the stream into the buffer; false when there was nothing.
// Everything the refill reads, the openings of the rounds it loops through included,
// counts against its kMaxStreamReadBytes: a short round followed by junk is not read
// again and again for one buffer.
bool State::Fill(Stream& stream, ALuint buffer) {
  stream.readBudget = kMaxStreamReadBytes;
  stream.overRead = false;
  if (stream.startPending && (!stream.looping || !StartFromTheBeginning(stream, true))) {
    stream.dataEnded = true;
    return false;
  }
  std::vector<char> data(stream.chunkBytes);
  size_t got = 0;
  // Whether the round under way was started by this refill after another ended in it.
  bool startedHere = false;
  while (got < data.size() && !stream.dataEnded) {
    int section = 0;
    const long read =
        ov_read(&stream.vorbis, data.data() + got, int(data.size() - got), 0, 2, 1, &section);
    if (read == OV_HOLE) continue;
    if (read < 0 && !stream.overRead) {
      Report(true, "damaged Ogg Vorbis data in " + stream.path);
      stream.dataEnded = stream.failed = true;
      break;
    }
    if (read <= 0) {
      // The end, or as far as one refill may read: a header or junk longer than that
      // ends the stream there.
      if (stream.overRead && !stream.toldOverRead) {
        stream.toldOverRead = true;
        Report(false, "a stream that reads more than " + std::to_string(kMaxStreamReadBytes) +
                          " bytes in one refill ends there: " + stream.path);
      }
      // A looping stream starts again, unless it gave nothing since the last start (an
      // empty stream would loop for ever). Where this refill may read no more, the next
      // one starts it: a round this refill began short of reads is not judged empty.
      if (stream.looping && stream.overRead && (stream.sinceStart || startedHere)) {
        stream.startPending = true;
        break;
      }
      if (stream.looping && stream.sinceStart && !stream.overRead) {
        startedHere = true;
        if (StartFromTheBeginning(stream, true)) continue;
        if (stream.overRead) {
          stream.startPending = true;
          break;
        }
      }
      stream.dataEnded = true;
      break;
    }
    const vorbis_info* info = ov_info(&stream.vorbis, -1);
    if (!info || AlFormat(info->channels, 16) != stream.format || info->rate != stream.rate) {
      Report(true, "the layout changes inside " + stream.path);
      stream.dataEnded = stream.failed = true;
      break;
    }
    got += size_t(read);
    stream.sinceStart = true;
  }
  const size_t frameBytes = stream.format == AL_FORMAT_STEREO16 ? 4 : 2;
  got -= got % frameBytes;
  if (got == 0) return false;
  alBufferData(buffer, stream.format, data.data(), ALsizei(got), stream.rate);
  return true;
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

// Queues what the stream's idle buffers can take.
void State::Refill(Sound& sound) {
  Stream& stream = *sound.stream;
  Reclaim(sound);
  while (!stream.idle.empty() && !stream.dataEnded) {
    const ALuint buffer = stream.idle.back();
    if (!Fill(stream, buffer)) break;
    stream.idle.pop_back();
    alSourceQueueBuffers(sound.source, 1, &buffer);
    // A device mixes on its own: the source may have run dry while the data was
    // decoded. Then it played every buffer before this one, and started again it would
    // play them once more from the first, so they leave its queue.
    if (SourceInt(sound.source, AL_SOURCE_STATE) == AL_STOPPED) {
      alSourceStop(sound.source);
      Unqueue(sound, SourceInt(sound.source, AL_BUFFERS_QUEUED) - 1);
      alSourceRewind(sound.source);
    }
  }
}

void State::Rewind(Sound& sound) {
  Stream& stream = *sound.stream;
  alSourceStop(sound.source);
  alSourcei(sound.source, AL_BUFFER, 0);
  stream.idle.assign(stream.buffers, stream.buffers + kStreamBuffers);
  stream.dataEnded = stream.failed = !StartFromTheBeginning(stream);
  stream.rewind = false;
}

// The stream thread's work on one stream. A paused stream is left alone, and one that
// ran short of data plays on as soon as data is queued again.
void State::Feed(Sound& sound) {
  if (!sound.started || sound.paused) return;
  Refill(sound);
  if (SourceInt(sound.source, AL_SOURCE_STATE) != AL_PLAYING &&
      SourceInt(sound.source, AL_BUFFERS_QUEUED) > 0)
    alSourcePlay(sound.source);
}

bool State::StreamPlaying(Sound& sound) {
  if (!sound.started) return false;
  if (!sound.stream->dataEnded) return true;
  return SourceInt(sound.source, AL_SOURCE_STATE) == AL_PLAYING;
}

void State::FeedStreams() {
  if (!context) return;
  for (auto& entry : sounds) {
    if (entry.second.stream) Feed(entry.second);
  }
}

void State::StreamLoop() {
  for (;;) {
    Call pass(*this);
    streamWake.wait_for(pass.Lock(), kThreadPeriod);
    if (streamStop) return;
    FeedStreams();
  }
}

void OpenALFreeSLBackend::UpdateStreams() {
  Call call(*m_state);
  call->FeedStreams();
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
    s.streamWake.notify_all();
    ending = std::move(s.streamThread);
  }
  ending.join();
}

FSLsound OpenALFreeSLBackend::StreamSound(const char* path) {
  State& s = *m_state;
  Call call(s);
  if (!s.context || !path) return 0;
  if (!s.haveIo) {
    s.Report(true, std::string("no file functions to stream ") + path);
    return 0;
  }
  auto stream = std::make_unique<State::Stream>();
  stream->io = s.io;
  stream->path = path;
  stream->file = s.io.open(path, "rb");
  if (!stream->file) {
    s.Report(true, std::string("cannot open ") + path);
    return 0;
  }
  if (!s.StartFromTheBeginning(*stream)) {
    s.io.close(stream->file);
    s.Report(true, stream->overRead ? "a stream whose opening reads more than " +
                                          std::to_string(kMaxStreamReadBytes) + " bytes: " + path
                                    : std::string("not an Ogg Vorbis stream: ") + path);
    return 0;
  }
  const vorbis_info* info = ov_info(&stream->vorbis, -1);
  const bool fits = info && info->channels >= 1 && info->channels <= 2 &&
                    info->rate >= kMinSampleRate && info->rate <= kMaxSampleRate;
  if (!fits) {
    ov_clear(&stream->vorbis);
    s.io.close(stream->file);
    s.Report(true, std::string("not 1 or 2 channels at a usable rate: ") + path);
    return 0;
  }
  stream->format = AlFormat(info->channels, 16);
  stream->rate = int(info->rate);
  // Whole frames: the decoder refuses to write into less room than one frame.
  stream->chunkBytes = size_t(info->rate / kStreamBuffers) * size_t(info->channels) * 2;

  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() == AL_NO_ERROR) alGenBuffers(kStreamBuffers, stream->buffers);
  if (alGetError() != AL_NO_ERROR) {
    if (source) alDeleteSources(1, &source);
    ov_clear(&stream->vorbis);
    s.io.close(stream->file);
    s.Report(true, std::string("no free voice to stream ") + path);
    return 0;
  }
  // Music plays where the listener is, wherever the listener goes.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  stream->idle.assign(stream->buffers, stream->buffers + kStreamBuffers);
  const FSLsound handle = s.NewHandle();
  State::Sound& sound = s.sounds[handle];
  sound.source = source;
  sound.stream = std::move(stream);
  s.Refill(sound);
  return handle;
}

}  // namespace plat
