#pragma once
// The audio library layer: the sound library calls the sound system makes, over
// OpenAL Soft (openal/) with Ogg Vorbis decoded by libvorbisfile. Handles are unsigned
// 32-bit numbers, 0 for none or failure; a handle that was freed is never handed out
// again, and calls given one do nothing. Gains run from 0 to 1; positions, velocities
// and listener vectors are in the engine's left-handed frame (x right, y up, z into the
// screen) and reach OpenAL with z negated.
//
// Files are opened by name through the five I/O callbacks, so streamed music and sounds
// held whole are read through the archive search path. Whole sounds are "WAV" (PCM, 8 or
// 16 bits, 1 or 2 channels) and "OGG" (Ogg Vorbis, 1 or 2 channels), compared without
// case, decoded from memory or from a file while they play; a buffer filled from a file
// is filled by the layer's decoding thread, started with the first such buffer and ended
// at shutdown. Data that does not fit its format is refused through the error callback.
//
// Streams are fed by the layer's own thread while auto-update is on (about every 10 ms,
// keeping about a second of sound queued); switching auto-update off joins that thread,
// whose read under way ends after its chunk.
// A stream is read from the start of its file, never from its end, and loops by starting
// there again: the only seek it asks of the file functions is back to the start.
// When the default output device cannot be opened, the layer plays into a silent output
// of its own, rendered at real-time pace (after a stall it goes on where it stopped, as
// a paused device would), and says so through the error callback as a warning;
// VANTRELL_SOUND_CAPTURE=<file> always picks that output and writes what it renders to
// the file (16-bit stereo WAV, 44100 Hz).
//
// Every call may come from any thread; one lock guards the layer's tables, and no file is
// read or decoded under it: a call waits for another thread's read only where it says so
// (a stream started again from its beginning, a buffer destroyed while it is filled), for
// one chunk or part at most. The error callback is called without that lock held, possibly
// from the stream thread or the decoding thread.

#include <cstddef>
#include <cstdint>

typedef uint32_t FSLbuffer;
typedef uint32_t FSLsound;

// The file functions the layer opens, reads and seeks files with: open(name, mode) ->
// file or null; close(file); read(buffer, size, count, file) -> bytes read; tell(file) ->
// position; seek(file, offset, origin: 0 start, 1 current, 2 end) -> 0, or -1.
struct FSLio_callbacks {
  void* (*open)(const char* name, const char* mode);
  int (*close)(void* file);
  size_t (*read)(void* buffer, size_t size, size_t count, void* file);
  long (*tell)(void* file);
  int (*seek)(void* file, long offset, int origin);
};

// Errors (error true) and warnings (false), one line of text each.
typedef void (*FSLerror_callback)(const char* text, bool error);

// The output to open: 2, 5 and 7 all open the default output; any other value fails.
typedef int32_t FSL_SOUND_SYSTEM;

void fslSetIoCallbacks(const FSLio_callbacks& callbacks);
void fslSetErrorCallback(FSLerror_callback callback);
// Accepted; the stream thread keeps its own short period.
void fslSetAutoUpdateSleepDuration(double duration);
// True starts the stream thread, false stops it and waits until it has ended.
void fslSetAutoUpdate(bool on);
bool fslInit(FSL_SOUND_SYSTEM system);
// Releases every sound, stream and buffer and closes the output. A buffer read from its
// file by a call meanwhile is released with the others, unread: no decoding starts again
// until the next fslInit.
void fslShutDown();

// The most bytes of samples one buffer holds: 256 MB, about 25 minutes of 44.1 kHz
// 16-bit stereo. Data with more is refused before a buffer is made (an Ogg Vorbis file,
// which can claim a very long stream in a few bytes, as soon as its decoding passes it).
constexpr size_t kFslMaxBufferBytes = size_t(256) << 20;

// Decodes a whole sound from memory; format is the file's last three characters. The
// data may be freed after the call. 0 when it cannot be decoded.
FSLbuffer fslLoadBufferFromData(const char* format, const void* data, size_t size, void* reserved);
// A buffer filled from a file opened through the I/O callbacks (format as above) while its
// sound plays: the file's header and first part (kFslFirstPartBytes of samples, a few
// milliseconds of work) are read and decoded in the call, the rest by the layer's decoding
// thread, a part at a time, each part joining the voices on the buffer as it comes, so
// that they play the sound from its start without a gap. The buffer holds at most
// `allowance` bytes of samples (and never more than kFslMaxBufferBytes) until the caller
// gives it more (fslSetBufferAllowance). 0 when the file cannot be opened, its header
// does not fit its format or its first part cannot be decoded. Damage further on ends the
// sound there, reported through the error callback.
FSLbuffer fslLoadBufferFromFile(const char* format, const char* path, size_t allowance);
constexpr size_t kFslFirstPartBytes = size_t(64) << 10;
// Whether the buffer holds its whole sound, is being filled, or waits at its allowance
// with more samples to come. A buffer that is not there is whole.
enum FSLbuffer_state { FSL_BUFFER_WHOLE = 0, FSL_BUFFER_FILLING = 1, FSL_BUFFER_WAITING = 2 };
FSLbuffer_state fslGetBufferState(FSLbuffer buffer);
void fslSetBufferAllowance(FSLbuffer buffer, size_t allowance);
// The bytes of samples the buffer holds, which is what it costs (so far, while it is being
// filled); 0 for no buffer.
size_t fslGetBufferSize(FSLbuffer buffer);
// Stops and detaches every sound playing the buffer, then frees it; a buffer being filled
// is let go by the decoding thread first (which the call waits for: at most one block).
// Destroyed meanwhile by another call, or by the shutdown, it is left to that one.
void fslDestroyBuffer(FSLbuffer buffer);
// A new voice on the buffer; several voices may share one buffer.
FSLsound fslCreateSoundFromBuffer(FSLbuffer buffer);
// A new voice that streams an Ogg Vorbis file, opened through the I/O callbacks: the file
// is opened and its first second read and decoded in the call.
FSLsound fslStreamSound(const char* path);
// Releases the voice and, for a stream, its file and stream buffers (whatever the flag). A
// stream the stream thread is reading is closed there once that read returns.
void fslFreeSound(FSLsound sound, bool music);

// A stream stopped, or played to its end, starts again from its beginning: the call waits
// for a chunk the stream thread is reading, and reads the first second itself. A stream
// not played yet plays what it read when it was made.
void fslSoundPlay(FSLsound sound);
// A chunk the stream thread is reading for the stream meanwhile is dropped.
void fslSoundStop(FSLsound sound);
void fslSoundPause(FSLsound sound);
// True while the sound plays, while it is paused, and for a stream until its last queued
// data has played (also while it waits for data); false once it has ended or stopped.
bool fslSoundIsPlaying(FSLsound sound);
bool fslSoundIsPaused(FSLsound sound);
void fslSoundSetGain(FSLsound sound, float gain);
void fslSoundSetLooping(FSLsound sound, bool loop);
void fslSoundSetSourceRelative(FSLsound sound, bool relative);
bool fslSoundIsSourceRelative(FSLsound sound);
void fslSoundSetPosition(FSLsound sound, float x, float y, float z);
void fslSoundSetVelocity(FSLsound sound, float x, float y, float z);
void fslSetListenerPosition(float x, float y, float z);
void fslSetListenerVelocity(float x, float y, float z);
void fslSetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
