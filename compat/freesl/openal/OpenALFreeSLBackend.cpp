#include "compat/freesl/openal/OpenALFreeSLBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compat/freesl/SoundData.h"

namespace plat {
namespace {

constexpr int kStreamBuffers = 4;  // a quarter of a second each
constexpr int kSilentOutputRate = 44100;
constexpr auto kThreadPeriod = std::chrono::milliseconds(10);
constexpr auto kCatchUp = std::chrono::milliseconds(40);  // how far a late pass catches up
constexpr int kRenderChunkFrames = 4096;
// A buffer filled from a file takes its samples in parts, each an OpenAL buffer queued on
// the voices that play it: after the first part, parts twice as long as the one before,
// up to a megabyte (six seconds of 44.1 kHz stereo), so that the decoding thread is ahead
// at once and a long sound takes a few hundred parts.
constexpr size_t kMaxPartBytes = size_t(1) << 20;

bool IsFormat(const char* format, const char* name) {
  if (!format || std::strlen(format) != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(format[i])) != name[i]) return false;
  }
  return true;
}

ALenum AlFormat(int channels, int bits) {
  if (channels == 1) return bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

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

// The Ogg reader's read function over the layer's I/O callbacks (the stream is the data
// source; below).
size_t StreamRead(void* buffer, size_t size, size_t count, void* source);
// A buffer's file reader's read function over them (the filling is the source; below).
size_t FileRead(void* into, size_t bytes, void* source);

}  // namespace

struct OpenALFreeSLBackend::State {
  // An Ogg Vorbis file read through the I/O callbacks, decoded a buffer at a time.
  struct Stream {
    FSLio_callbacks io{};
    void* file = nullptr;
    OggVorbis_File vorbis{};
    bool vorbisOpen = false;
    std::string path;
    ALenum format = AL_NONE;
    int rate = 0;
    size_t chunkBytes = 0;
    ALuint buffers[kStreamBuffers] = {};
    std::vector<ALuint> idle;  // stream buffers not queued on the source
    bool looping = false;
    bool dataEnded = false;   // the decoder has nothing more to give
    bool failed = false;      // it ended on damaged data
    bool sinceStart = false;  // it gave samples since it last started from the beginning
    bool rewind = false;      // stopped: the next play starts from the beginning
    // A looping stream whose round ended when its refill had read all it may: the next
    // refill starts it from the beginning.
    bool startPending = false;
    // What the opening, or the refill, under way may still read (kMaxStreamReadBytes each),
    // and whether a read was refused for it.
    size_t readBudget = 0;
    bool overRead = false;
    bool toldOverRead = false;
  };
  struct Sound {
    ALuint source = 0;
    FSLbuffer buffer = 0;
    std::unique_ptr<Stream> stream;
    bool started = false;  // played and not stopped since
    bool paused = false;
    // A voice on a buffer: its source's queue holds the buffer's parts [firstPart,
    // nextPart). A voice that has played all it was given while its buffer is being filled
    // lets those parts go and goes on with the next ones as they come.
    size_t firstPart = 0;
    size_t nextPart = 0;
    bool looping = false;
    bool rewind = false;      // stopped: the next play starts from the first part again
    bool freshQueue = false;  // ran short while paused: its queue holds only parts to come
  };
  // A file being read into a buffer: the file through the I/O callbacks and its reader,
  // which only the decoding thread uses while `busy`.
  struct Filling {
    FSLio_callbacks io{};
    void* file = nullptr;
    std::string path;
    std::unique_ptr<SoundReader> reader;
    size_t allowance = 0;
    size_t nextPartBytes = kFslFirstPartBytes;
    bool busy = false;
    std::atomic<bool> cancel{false};
  };
  // A buffer the layer made: the OpenAL buffers that hold its samples, in order, and the
  // bytes of samples they hold together; while it is being filled, its file.
  struct Buffer {
    ALenum format = AL_NONE;
    int rate = 0;
    std::vector<ALuint> parts;
    size_t bytes = 0;
    std::unique_ptr<Filling> filling;
  };
  struct Message {
    std::string text;
    bool error;
  };

  int loopbackRate = 0;  // > 0: the test loopback device
  std::mutex mutex;
  // Guards the device for Render, which mixes without the layer's lock, as a device's own
  // mixer does. Taken after the layer's lock.
  std::mutex mixMutex;
  FSLio_callbacks io{};
  bool haveIo = false;
  FSLerror_callback onError = nullptr;
  std::vector<Message> pending;

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool silent = false;
  bool spatialize = false;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  std::map<FSLbuffer, Buffer> buffers;
  std::map<FSLsound, Sound> sounds;
  uint32_t nextHandle = 1;

  std::thread streamThread;
  std::condition_variable streamWake;
  bool streamStop = false;

  std::thread decodeThread;
  std::condition_variable decodeWake;  // a buffer has room to fill, or the thread is to end
  std::condition_variable decodeIdle;  // the thread has let a buffer go
  bool decodeStop = false;

  std::thread renderThread;
  std::condition_variable renderWake;
  bool renderStop = false;
  std::string capturePath;

  void Report(bool error, std::string text) { pending.push_back({std::move(text), error}); }

  uint32_t NewHandle() {
    const uint32_t handle = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    return handle;
  }

  Sound* Find(FSLsound handle) {
    auto found = sounds.find(handle);
    return found == sounds.end() ? nullptr : &found->second;
  }

  ALint SourceInt(ALuint source, ALenum what) {
    ALint value = 0;
    alGetSourcei(source, what, &value);
    return value;
  }

  bool OpenContext(ALCdevice* opened, const ALCint* attributes) {
    ALCcontext* made = alcCreateContext(opened, attributes);
    if (!made) return false;
    alcMakeContextCurrent(made);
    std::lock_guard<std::mutex> mixing(mixMutex);
    device = opened;
    context = made;
    spatialize = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
    return true;
  }

  bool OpenLoopback(int rate) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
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

  // The silent output: renders what the sounds play at real-time pace, so that sounds
  // end and music moves on as they would on a device, and writes it to the capture file.
  void RenderLoop(int rate) {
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

  // Opens the decoder on the stream's file from its start (again, to loop or rewind);
  // false when that fails. Without a seek function the decoder reads the file from its
  // start and never looks for its end. The opening may read kMaxStreamReadBytes, or, when
  // a refill loops the stream, what that refill may still read.
  bool StartFromTheBeginning(Stream& stream, bool inRefill = false) {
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
  bool Fill(Stream& stream, ALuint buffer) {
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
  void Reclaim(Sound& sound) {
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
  void Unqueue(Sound& sound, ALint count) {
    for (ALint i = 0; i < count; ++i) {
      ALuint buffer = 0;
      alGetError();
      alSourceUnqueueBuffers(sound.source, 1, &buffer);
      if (alGetError() != AL_NO_ERROR) break;
      sound.stream->idle.push_back(buffer);
    }
  }

  // Queues what the stream's idle buffers can take.
  void Refill(Sound& sound) {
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

  void Rewind(Sound& sound) {
    Stream& stream = *sound.stream;
    alSourceStop(sound.source);
    alSourcei(sound.source, AL_BUFFER, 0);
    stream.idle.assign(stream.buffers, stream.buffers + kStreamBuffers);
    stream.dataEnded = stream.failed = !StartFromTheBeginning(stream);
    stream.rewind = false;
  }

  // The stream thread's work on one stream. A paused stream is left alone, and one that
  // ran short of data plays on as soon as data is queued again.
  void Feed(Sound& sound) {
    if (!sound.started || sound.paused) return;
    Refill(sound);
    if (SourceInt(sound.source, AL_SOURCE_STATE) != AL_PLAYING &&
        SourceInt(sound.source, AL_BUFFERS_QUEUED) > 0)
      alSourcePlay(sound.source);
  }

  bool StreamPlaying(Sound& sound) {
    if (!sound.started) return false;
    if (!sound.stream->dataEnded) return true;
    return SourceInt(sound.source, AL_SOURCE_STATE) == AL_PLAYING;
  }

  void Release(Sound& sound) {
    alSourceStop(sound.source);
    alSourcei(sound.source, AL_BUFFER, 0);
    alDeleteSources(1, &sound.source);
    if (Stream* stream = sound.stream.get()) {
      if (stream->vorbisOpen) ov_clear(&stream->vorbis);
      if (stream->file) stream->io.close(stream->file);
      alDeleteBuffers(kStreamBuffers, stream->buffers);
    }
    sound.stream.reset();
  }

  // --- Buffers and the voices on them ---

  Buffer* FindBuffer(FSLbuffer handle) {
    auto found = buffers.find(handle);
    return found == buffers.end() ? nullptr : &found->second;
  }

  // The samples as one more OpenAL buffer at the end of the buffer; false when OpenAL
  // refuses them.
  bool AddPart(Buffer& buffer, const std::vector<uint8_t>& samples) {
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
  static void CloseFile(Filling& filling) {
    filling.reader.reset();
    if (filling.file) filling.io.close(filling.file);
    filling.file = nullptr;
  }

  // Room for at least one frame below the allowance.
  static bool HasRoom(const Buffer& buffer) {
    const Filling& filling = *buffer.filling;
    return filling.allowance > buffer.bytes &&
           filling.allowance - buffer.bytes >= filling.reader->FrameBytes();
  }

  // Queues the parts the voice has not been given yet.
  void QueueParts(Sound& sound, const Buffer& buffer) {
    if (sound.nextPart >= buffer.parts.size()) return;
    alSourceQueueBuffers(sound.source, ALsizei(buffer.parts.size() - sound.nextPart),
                         buffer.parts.data() + sound.nextPart);
    sound.nextPart = buffer.parts.size();
  }

  // A voice loops its queue once its buffer is whole. One that let parts go when it ran
  // short queues them again after the rest, so that its queue holds the whole sound from
  // where it is, round to there.
  void ApplyLooping(Sound& sound, const Buffer& buffer) {
    if (!buffer.filling && sound.looping && sound.firstPart > 0) {
      alSourceQueueBuffers(sound.source, ALsizei(sound.firstPart), buffer.parts.data());
      sound.firstPart = 0;
    }
    const bool loop = sound.looping && !buffer.filling;
    alSourcei(sound.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }

  // Stops the voice and queues the buffer's parts on it from the first.
  void QueueFromTheStart(Sound& sound, const Buffer& buffer) {
    alSourceStop(sound.source);
    alSourcei(sound.source, AL_BUFFER, 0);
    sound.firstPart = sound.nextPart = 0;
    sound.freshQueue = false;
    QueueParts(sound, buffer);
    ApplyLooping(sound, buffer);
  }

  // Gives every voice on the buffer the parts it has not had. A voice that played all it
  // had (a stopped source counts every part in its queue as played) lets those go and
  // goes on with the new ones; a paused one does when it is continued. One that ran short
  // while paused already holds only parts to come (freshQueue), which it keeps. The state
  // is looked at once the parts are queued: a device mixes on its own, and a voice that
  // runs out just before they join its queue stops with them unplayed in it.
  void Extend(FSLbuffer handle, const Buffer& buffer) {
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

  bool VoicePlaying(Sound& sound) {
    if (sound.paused) return true;
    if (sound.stream) return StreamPlaying(sound);
    // Waiting for its buffer's next part counts as playing.
    const Buffer* buffer = FindBuffer(sound.buffer);
    if (sound.started && buffer && buffer->filling) return true;
    return SourceInt(sound.source, AL_SOURCE_STATE) == AL_PLAYING;
  }

  // The buffer to fill next: among those with room, those a voice plays first, and among
  // equals the one that holds least (a sound just started before one far ahead).
  Buffer* NextToFill(FSLbuffer& handle) {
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
  void DecodeLoop() {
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

  void StartDecoding() {
    if (decodeThread.joinable()) return;
    decodeStop = false;
    decodeThread = std::thread([this] { DecodeLoop(); });
  }
};

namespace {

using Stream = OpenALFreeSLBackend::State::Stream;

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

size_t FileRead(void* into, size_t bytes, void* source) {
  auto& filling = *static_cast<OpenALFreeSLBackend::State::Filling*>(source);
  return std::min(filling.io.read(into, 1, bytes, filling.file), bytes);
}

}  // namespace

// Holds the layer's lock for one call and hands the messages the call left to the error
// callback once the lock is released.
class OpenALFreeSLBackend_Call {
 public:
  explicit OpenALFreeSLBackend_Call(OpenALFreeSLBackend::State& state)
      : m_state(state), m_lock(state.mutex) {}
  ~OpenALFreeSLBackend_Call() {
    std::vector<OpenALFreeSLBackend::State::Message> messages;
    messages.swap(m_state.pending);
    FSLerror_callback callback = m_state.onError;
    m_lock.unlock();
    if (!callback) return;
    for (const auto& message : messages) callback(message.text.c_str(), message.error);
  }
  OpenALFreeSLBackend::State* operator->() { return &m_state; }
  std::unique_lock<std::mutex>& Lock() { return m_lock; }

 private:
  OpenALFreeSLBackend::State& m_state;
  std::unique_lock<std::mutex> m_lock;
};

using Call = OpenALFreeSLBackend_Call;

OpenALFreeSLBackend::OpenALFreeSLBackend() : m_state(std::make_unique<State>()) {}

OpenALFreeSLBackend::OpenALFreeSLBackend(int loopbackRate) : OpenALFreeSLBackend() {
  m_state->loopbackRate = loopbackRate;
}

OpenALFreeSLBackend::~OpenALFreeSLBackend() { ShutDown(); }

bool OpenALFreeSLBackend::Render(int16_t* stereo, int frames) {
  State& s = *m_state;
  std::lock_guard<std::mutex> mixing(s.mixMutex);
  if (s.loopbackRate <= 0 || !s.device || frames <= 0) return false;
  s.renderSamples(s.device, stereo, frames);
  return true;
}

void OpenALFreeSLBackend::UpdateStreams() {
  Call call(*m_state);
  if (!call->context) return;
  for (auto& entry : call->sounds) {
    if (entry.second.stream) call->Feed(entry.second);
  }
}

bool OpenALFreeSLBackend::IsSilentOutput() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->silent;
}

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

void OpenALFreeSLBackend::SetAutoUpdate(bool on) {
  State& s = *m_state;
  std::thread ending;
  {
    Call call(s);
    if (s.loopbackRate > 0) return;  // the test feeds the streams itself
    if (on) {
      if (s.streamThread.joinable()) return;
      s.streamStop = false;
      s.streamThread = std::thread([this] {
        State& state = *m_state;
        for (;;) {
          Call pass(state);
          state.streamWake.wait_for(pass.Lock(), kThreadPeriod);
          if (state.streamStop) return;
          if (!state.context) continue;
          for (auto& entry : state.sounds) {
            if (entry.second.stream) state.Feed(entry.second);
          }
        }
      });
      return;
    }
    if (!s.streamThread.joinable()) return;
    s.streamStop = true;
    s.streamWake.notify_all();
    ending = std::move(s.streamThread);
  }
  ending.join();
}

bool OpenALFreeSLBackend::Init(FSL_SOUND_SYSTEM system) {
  State& s = *m_state;
  Call call(s);
  if (system != 2 && system != 5 && system != 7) {
    s.Report(true, "unknown sound system " + std::to_string(system));
    return false;
  }
  if (s.context) return true;
  if (s.loopbackRate > 0) {
    if (!s.OpenLoopback(s.loopbackRate)) {
      s.Report(true, "the loopback output could not be opened");
      return false;
    }
    return true;
  }
  const char* capture = std::getenv("VANTRELL_SOUND_CAPTURE");
  s.capturePath = capture ? capture : "";
  if (s.capturePath.empty()) {
    if (ALCdevice* opened = alcOpenDevice(nullptr)) {
      if (s.OpenContext(opened, nullptr)) return true;
      alcCloseDevice(opened);
    }
    s.Report(false, "no sound output could be opened; playing into a silent output");
  }
  if (!s.OpenLoopback(kSilentOutputRate)) {
    s.Report(true, "the silent sound output could not be opened either");
    return false;
  }
  if (!s.capturePath.empty()) s.Report(false, "writing the sound output to " + s.capturePath);
  s.renderStop = false;
  s.renderThread = std::thread([&s] { s.RenderLoop(kSilentOutputRate); });
  return true;
}

void OpenALFreeSLBackend::ShutDown() {
  SetAutoUpdate(false);
  State& s = *m_state;
  std::thread rendering, decoding;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.renderStop = true;
    s.renderWake.notify_all();
    rendering = std::move(s.renderThread);
    s.decodeStop = true;
    for (auto& entry : s.buffers) {
      if (entry.second.filling) entry.second.filling->cancel = true;
    }
    s.decodeWake.notify_all();
    decoding = std::move(s.decodeThread);
  }
  if (rendering.joinable()) rendering.join();
  if (decoding.joinable()) decoding.join();
  Call call(s);
  for (auto& entry : s.sounds) s.Release(entry.second);
  s.sounds.clear();
  for (auto& entry : s.buffers) {
    if (entry.second.filling) State::CloseFile(*entry.second.filling);
    if (!entry.second.parts.empty())
      alDeleteBuffers(ALsizei(entry.second.parts.size()), entry.second.parts.data());
  }
  s.buffers.clear();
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

FSLbuffer OpenALFreeSLBackend::LoadBufferFromData(const char* format, const void* data,
                                                  size_t size) {
  State& s = *m_state;
  Call call(s);
  PcmSound pcm;
  std::string error;
  const auto* bytes = static_cast<const uint8_t*>(data);
  bool decoded = false;
  if (IsFormat(format, "WAV")) {
    decoded = ReadWav(bytes, size, pcm, error);
  } else if (IsFormat(format, "OGG")) {
    decoded = DecodeOgg(bytes, size, pcm, error);
  } else {
    error = std::string("unknown sound format \"") + (format ? format : "") + "\"";
  }
  if (!decoded) {
    s.Report(true, error);
    return 0;
  }
  if (!s.context) return 0;
  State::Buffer made;
  made.format = AlFormat(pcm.channels, pcm.bitsPerSample);
  made.rate = pcm.sampleRate;
  if (!s.AddPart(made, std::vector<uint8_t>(pcm.samples, pcm.samples + pcm.bytes))) {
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
  {
    Call call(s);
    if (!s.context || !path) return 0;
    if (!s.haveIo) {
      s.Report(true, std::string("no file functions to read ") + path);
      return 0;
    }
    io = s.io;
  }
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
  // The decoding thread lets the file go first: it sees the cancel within a block.
  if (State::Filling* filling = found->filling.get()) {
    filling->cancel = true;
    s.decodeIdle.wait(call.Lock(), [filling] { return !filling->busy; });
    State::CloseFile(*filling);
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

FSLsound OpenALFreeSLBackend::CreateSoundFromBuffer(FSLbuffer buffer) {
  State& s = *m_state;
  Call call(s);
  const State::Buffer* found = s.FindBuffer(buffer);
  if (!found || !s.context) return 0;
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
  s.QueueParts(sound, *found);
  s.ApplyLooping(sound, *found);
  return handle;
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
      sound->paused = false;
      return;
    }
    const ALint state = s.SourceInt(sound->source, AL_SOURCE_STATE);
    if (sound->paused) {
      sound->paused = false;
      // One that ran short plays the parts that came since, or waits for them.
      if (state == AL_STOPPED && !std::exchange(sound->freshQueue, false)) {
        alSourcei(sound->source, AL_BUFFER, 0);
        sound->firstPart = sound->nextPart;
        return;
      }
    } else if (state != AL_INITIAL) {
      s.QueueFromTheStart(*sound, *buffer);
    }
    sound->started = true;
    alSourcePlay(sound->source);
    return;
  }
  if (sound->paused) {
    sound->paused = false;
    s.Feed(*sound);
    return;
  }
  if (sound->started && s.StreamPlaying(*sound)) return;
  if (sound->stream->rewind || sound->stream->dataEnded) s.Rewind(*sound);
  sound->started = true;
  s.Feed(*sound);
}

void OpenALFreeSLBackend::Stop(FSLsound handle) {
  State& s = *m_state;
  Call call(s);
  State::Sound* sound = s.Find(handle);
  if (!sound) return;
  alSourceStop(sound->source);
  sound->paused = false;
  sound->started = false;
  sound->freshQueue = false;
  if (sound->stream) sound->stream->rewind = true;
}

void OpenALFreeSLBackend::Pause(FSLsound handle) {
  State& s = *m_state;
  Call call(s);
  State::Sound* sound = s.Find(handle);
  if (!sound) return;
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
    // A short file may have been read to its end before looping was asked for.
    if (loop && stream->dataEnded && !stream->failed && call->StartFromTheBeginning(*stream))
      stream->dataEnded = false;
  } else {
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
  if (call->context) alListener3f(AL_POSITION, x, y, -z);
}

void OpenALFreeSLBackend::SetListenerVelocity(float x, float y, float z) {
  Call call(*m_state);
  if (call->context) alListener3f(AL_VELOCITY, x, y, -z);
}

void OpenALFreeSLBackend::SetListenerOrientation(float atX, float atY, float atZ, float upX,
                                                 float upY, float upZ) {
  Call call(*m_state);
  const ALfloat orientation[6] = {atX, atY, -atZ, upX, upY, -upZ};
  if (call->context) alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace plat
