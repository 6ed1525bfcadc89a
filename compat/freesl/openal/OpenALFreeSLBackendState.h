#pragma once
// The OpenAL backend's tables and threads, which its files share: the caller's calls and
// the voices (OpenALFreeSLBackend.cpp), the buffers and the parts their voices queue
// (OpenALFreeSLBackendBuffers.cpp), the decoding thread that fills a buffer from its file
// while it plays (OpenALFreeSLBackendDecoding.cpp), the Ogg Vorbis streams and the
// stream thread that keeps them fed (OpenALFreeSLBackendStreams.cpp), and the output
// devices with the silent output's render thread (OpenALFreeSLBackendSilentOutput.cpp).
//
// One lock (`mutex`) guards the tables; every call takes it through a Call, and the three
// threads take it as the calls do. No file is read, sought or decoded under it: a thread
// that reads a file marks what it reads busy (a stream, a buffer being filled), lets the
// lock go for the read, and takes it back to hand over what it read. Messages for the
// error callback wait in `pending` until the lock is released, so that the callback may
// call the layer. The device's own mixing for tests (Render) takes only `mixMutex`, after
// the layer's lock where both are held, as a device's own mixer runs beside the layer's
// calls.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/freesl/SoundData.h"
#include "compat/freesl/openal/OpenALFreeSLBackend.h"

namespace plat {

namespace openal {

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

inline ALenum AlFormat(int channels, int bits) {
  if (channels == 1) return bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

}  // namespace openal

struct OpenALFreeSLBackend::State {
  struct Message {
    std::string text;
    bool error;
  };
  // An Ogg Vorbis file read through the I/O callbacks, decoded a buffer at a time: what
  // reads and decodes it, which the thread that marked its stream busy uses without the
  // lock (and anyone under the lock while it is not busy). Its layout is set when the
  // stream is made and never changes.
  struct Decoder {
    FSLio_callbacks io{};
    void* file = nullptr;
    OggVorbis_File vorbis{};
    bool vorbisOpen = false;
    std::string path;
    ALenum format = AL_NONE;
    int rate = 0;
    size_t chunkBytes = 0;
    bool looping = false;     // the stream's, when the read under way began
    bool dataEnded = false;   // the decoder has nothing more to give
    bool failed = false;      // it ended on damaged data
    bool sinceStart = false;  // it gave samples since it last started from the beginning
    // A looping stream whose round ended when its refill had read all it may: the next
    // refill starts it from the beginning.
    bool startPending = false;
    // What the opening, or the refill, under way may still read (kMaxStreamReadBytes each),
    // and whether a read was refused for it.
    size_t readBudget = 0;
    bool overRead = false;
    bool toldOverRead = false;
    std::vector<Message> told;  // for the error callback, once the lock is back
  };
  // A voice's stream: its decoder and the few OpenAL buffers queued on the voice. A thread
  // that reads it marks it busy and reads without the lock; meanwhile a stop asks the read
  // to end after its chunk (`cut`) and drops what it read, a play from the beginning waits
  // for it, and a release lets the stream go: the reading thread closes it when its read
  // returns. The rest is the lock's.
  struct Stream {
    Decoder decoder;
    ALuint buffers[openal::kStreamBuffers] = {};
    std::vector<ALuint> idle;  // stream buffers not queued on the source
    bool looping = false;
    bool rewind = false;  // stopped: the next play starts from the beginning
    bool played = false;  // played since it was made: at its end, a play starts it again
    // The decoder's end, as its last read left it.
    bool ended = false;
    bool failed = false;
    bool busy = false;             // a thread reads it without the lock
    bool letGo = false;            // released while busy: the reading thread closes it
    unsigned stops = 0;            // what a read brings back across a stop is dropped
    std::atomic<bool> cut{false};  // the read under way ends after its chunk
  };
  struct Sound {
    ALuint source = 0;
    FSLbuffer buffer = 0;
    std::shared_ptr<Stream> stream;  // shared with the thread that reads it
    bool started = false;            // played and not stopped since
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
  class Call;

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
  std::condition_variable streamIdle;  // a stream's read has returned
  bool streamStop = false;

  std::thread decodeThread;
  std::condition_variable decodeWake;  // a buffer has room to fill, or the thread is to end
  std::condition_variable decodeIdle;  // the thread has let a buffer go
  // Set by the shutdown, which waits for the thread to end; no thread starts again until
  // the next Init.
  bool decodeStop = false;
  // The calls waiting for the thread: destroyers for it to let their buffers go, the
  // shutdown for it to end.
  int waitingForDecoding = 0;

  std::thread renderThread;
  std::condition_variable renderWake;
  bool renderStop = false;
  std::string capturePath;

  // --- The voices (OpenALFreeSLBackend.cpp) ---
  void Report(bool error, std::string text) { pending.push_back({std::move(text), error}); }
  uint32_t NewHandle();
  Sound* Find(FSLsound handle);
  static ALint SourceInt(ALuint source, ALenum what);
  bool VoicePlaying(Sound& sound);
  // Lets the voice's source go, with its stream when it has one (a stream being read is
  // let go: its reading thread closes it when its read returns).
  void Release(Sound& sound);
  // The file functions, taken under the lock for a read of `path` without it (to `toDo`
  // it); false when the layer is not open or has none (which is reported).
  bool FileFunctions(const char* path, const char* toDo, FSLio_callbacks& io);

  // --- The buffers and their parts on the voices (OpenALFreeSLBackendBuffers.cpp) ---
  Buffer* FindBuffer(FSLbuffer handle);
  // The samples as one more OpenAL buffer at the end of the buffer; false when OpenAL
  // refuses them.
  bool AddPart(Buffer& buffer, const std::vector<uint8_t>& samples);
  // The file is let go (the decoding thread no longer uses it).
  static void CloseFile(Filling& filling);
  // Room for at least one frame below the allowance.
  static bool HasRoom(const Buffer& buffer);
  // Queues the parts the voice has not been given yet.
  void QueueParts(Sound& sound, const Buffer& buffer);
  // A voice loops its queue once its buffer is whole.
  void ApplyLooping(Sound& sound, const Buffer& buffer);
  // Stops the voice and queues the buffer's parts on it from the first.
  void QueueFromTheStart(Sound& sound, const Buffer& buffer);

  // --- The decoding thread (OpenALFreeSLBackendDecoding.cpp) ---
  // Gives every voice on the buffer the parts it has not had.
  void Extend(FSLbuffer handle, const Buffer& buffer);
  // The buffer to fill next, or null.
  Buffer* NextToFill(FSLbuffer& handle);
  void DecodeLoop();
  // Starts the thread when none runs, unless the shutdown has stopped it.
  void StartDecoding();

  // --- The streams and the stream thread (OpenALFreeSLBackendStreams.cpp) ---
  // The decoder's stream and file are let go.
  static void Close(Decoder& decoder);
  // What the decoder had to say goes out with the call's messages.
  void HandOver(Decoder& decoder);
  // Takes the buffers the source has played off its queue.
  void Reclaim(Sound& sound);
  // Moves that many buffers from the head of the source's queue to the idle list.
  void Unqueue(Sound& sound, ALint count);
  // Queues the decoded chunks in the stream's idle buffers.
  void QueueChunks(Sound& sound, const std::vector<std::vector<char>>& chunks);
  // Reads and decodes what the stream's idle buffers take (from its start again, with
  // fromTheStart) with the lock released, and queues it once the lock is back. The stream
  // must not be busy.
  void ReadAhead(std::unique_lock<std::mutex>& lock, FSLsound handle, bool fromTheStart);
  // Plays a started stream that has data queued and is not paused.
  void Resume(Sound& sound);
  // Starts the stream from its beginning: waits for a read under way, then reads its first
  // second without the lock.
  void Rewind(std::unique_lock<std::mutex>& lock, FSLsound handle);
  // The stream thread's work on one stream: refills it, without the lock while it reads.
  void Feed(std::unique_lock<std::mutex>& lock, FSLsound handle);
  // One pass of the stream thread over every stream (on the thread: until it is stopped).
  void FeedStreams(std::unique_lock<std::mutex>& lock, bool onStreamThread);
  void StreamLoop();
  bool StreamPlaying(Sound& sound);
  // The streams being read are asked to end their reads after the chunk under way.
  void CutReads();

  // --- The output (OpenALFreeSLBackendSilentOutput.cpp) ---
  bool OpenContext(ALCdevice* opened, const ALCint* attributes);
  // The test loopback device, or the silent output's.
  bool OpenLoopback(int rate);
  // Opens the silent output and starts its render thread; false when it cannot be opened.
  bool StartSilentOutput();
  void RenderLoop(int rate);
};

// Holds the layer's lock for one call and hands the messages the call left to the error
// callback once the lock is released.
class OpenALFreeSLBackend::State::Call {
 public:
  explicit Call(State& state) : m_state(state), m_lock(state.mutex) {}
  ~Call() {
    std::vector<Message> messages;
    messages.swap(m_state.pending);
    FSLerror_callback callback = m_state.onError;
    m_lock.unlock();
    if (!callback) return;
    for (const auto& message : messages) callback(message.text.c_str(), message.error);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  State* operator->() { return &m_state; }
  std::unique_lock<std::mutex>& Lock() { return m_lock; }

 private:
  State& m_state;
  std::unique_lock<std::mutex> m_lock;
};

}  // namespace plat
