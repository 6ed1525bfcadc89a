/*
 * Stands in for a real audio library by turning calls into text lines and plain map entries, so a
 * test can compare what was asked with what state resulted. Calls that change something are
 * recorded first and acted on after, so a call that fails or names a dead handle still leaves its
 * line; the state queries leave none. Buffers and sounds take their handles from one rising
 * counter that starts at 1, which keeps 0 free to mean failure. Loading from a file needs the I/O
 * callbacks to be set beforehand, and a sound on a buffer needs that buffer to be live.
 */
#include "compat/freesl/null/NullFreeSLBackend.h"

#include <algorithm>
#include <sstream>

namespace plat {
namespace {

// "name a b c" with numbers in their shortest form (0.5, not 0.500000).
template <class... Args>
std::string Line(const char* name, const Args&... args) {
  // Default stream formatting gives six significant digits and writes bools as 1 or 0, so a gain
  // of 1.0f ends its line as "1" and a loop flag of true also as "1".
  std::ostringstream out;
  out << name;
  ((out << ' ' << args), ...);
  return out.str();
}

void Store(float* into, float x, float y, float z) {
  into[0] = x;
  into[1] = y;
  into[2] = z;
}

}  // namespace

void NullFreeSLBackend::Record(const std::string& call) { m_calls.push_back(call); }

NullFreeSLBackend::Sound* NullFreeSLBackend::Find(FSLsound sound) {
  auto found = m_sounds.find(sound);
  return found == m_sounds.end() ? nullptr : &found->second;
}

void NullFreeSLBackend::Finish(FSLsound sound) {
  if (Sound* record = Find(sound)) record->playing = record->paused = false;
}

// A plain text prefix, so "fslSoundSetGain 3" also counts a call on sound 30, and
// "fslSetAutoUpdate" also counts fslSetAutoUpdateSleepDuration. End the prefix with a space to
// match a whole word. An empty prefix counts every line.
int NullFreeSLBackend::Count(const std::string& prefix) const {
  int count = 0;
  for (const std::string& call : m_calls) count += call.compare(0, prefix.size(), prefix) == 0;
  return count;
}

// Paused sounds are counted too, since Pause leaves the playing flag set.
int NullFreeSLBackend::CountPlaying() const {
  int count = 0;
  for (const auto& entry : m_sounds) count += entry.second.playing;
  return count;
}

void NullFreeSLBackend::SetIoCallbacks(const FSLio_callbacks& callbacks) {
  Record("fslSetIoCallbacks");
  m_io = callbacks;
}

void NullFreeSLBackend::SetErrorCallback(FSLerror_callback callback) {
  Record("fslSetErrorCallback");
  m_errorCallback = callback;
}

void NullFreeSLBackend::SetAutoUpdateSleepDuration(double duration) {
  Record(Line("fslSetAutoUpdateSleepDuration", duration));
}

void NullFreeSLBackend::SetAutoUpdate(bool on) {
  Record(Line("fslSetAutoUpdate", on));
  m_autoUpdate = on;
}

bool NullFreeSLBackend::Init(FSL_SOUND_SYSTEM system) {
  Record(Line("fslInit", system));
  m_initialised = m_initSucceeds;
  return m_initSucceeds;
}

// The recorded calls, loaded formats and callbacks outlast this, and the handle counter is not
// reset, so a handle kept from before does not name something created after a new Init.
void NullFreeSLBackend::ShutDown() {
  Record("fslShutDown");
  m_initialised = false;
  m_sounds.clear();
  m_buffers.clear();
  m_allowances.clear();
}

FSLbuffer NullFreeSLBackend::LoadBufferFromData(const char* format, const void*, size_t size) {
  Record(Line("fslLoadBufferFromData", format ? format : "", size));
  m_loadedFormats.push_back(format ? format : "");
  if (!m_loadSucceeds) return 0;
  const FSLbuffer buffer = m_nextHandle++;
  // No allowance is stored for a buffer loaded from memory, which is what makes BufferState report
  // it whole and BufferSize give its full size.
  m_buffers[buffer] = m_decodedSize != 0 ? m_decodedSize : size;
  return buffer;
}

FSLbuffer NullFreeSLBackend::LoadBufferFromFile(const char* format, const char* path,
                                                size_t allowance) {
  Record(Line("fslLoadBufferFromFile", format ? format : "", path ? path : ""));
  m_loadedFormats.push_back(format ? format : "");
  if (!m_loadSucceeds || !path || !m_io.open) return 0;
  void* file = m_io.open(path, "rb");
  if (!file) return 0;
  size_t length = 0;
  char block[4096];
  // An element size of 1 makes the result a byte count. The contents are dropped; only the length
  // is kept, and only when m_decodedSize is 0.
  for (size_t got; (got = m_io.read(block, 1, sizeof block, file)) > 0;) length += got;
  m_io.close(file);
  const FSLbuffer buffer = m_nextHandle++;
  m_buffers[buffer] = m_decodedSize != 0 ? m_decodedSize : length;
  m_allowances[buffer] = allowance;
  return buffer;
}

FSLbuffer_state NullFreeSLBackend::BufferState(FSLbuffer buffer) {
  const auto found = m_allowances.find(buffer);
  if (found == m_allowances.end() || !m_buffers.count(buffer)) return FSL_BUFFER_WHOLE;
  // With 1000 bytes whole and an allowance of 400 the buffer is waiting and BufferSize gives 400;
  // at an allowance of 1000 it is whole.
  return found->second < m_buffers[buffer] ? FSL_BUFFER_WAITING : FSL_BUFFER_WHOLE;
}

void NullFreeSLBackend::SetBufferAllowance(FSLbuffer buffer, size_t allowance) {
  Record(Line("fslSetBufferAllowance", buffer, allowance));
  // The check keeps operator[] from adding an entry for a buffer loaded from memory or already
  // destroyed.
  if (m_allowances.count(buffer)) m_allowances[buffer] = allowance;
}

size_t NullFreeSLBackend::BufferSize(FSLbuffer buffer) {
  const auto found = m_buffers.find(buffer);
  if (found == m_buffers.end()) return 0;
  const auto allowance = m_allowances.find(buffer);
  return allowance == m_allowances.end() ? found->second
                                         : std::min(found->second, allowance->second);
}

void NullFreeSLBackend::DestroyBuffer(FSLbuffer buffer) {
  Record(Line("fslDestroyBuffer", buffer));
  m_allowances.erase(buffer);
  // Leaving here for an unknown handle matters for 0: streamed sounds have buffer 0 and would
  // otherwise be stopped by the loop below. Sounds on a destroyed buffer stay live, detached and
  // stopped.
  if (!m_buffers.erase(buffer)) return;
  for (auto& entry : m_sounds) {
    if (entry.second.buffer != buffer) continue;
    entry.second.buffer = 0;
    entry.second.playing = entry.second.paused = false;
  }
}

FSLsound NullFreeSLBackend::CreateSoundFromBuffer(FSLbuffer buffer) {
  Record(Line("fslCreateSoundFromBuffer", buffer));
  if (!m_createSucceeds || !m_buffers.count(buffer)) return 0;
  const FSLsound sound = m_nextHandle++;
  m_sounds[sound].buffer = buffer;
  return sound;
}

FSLsound NullFreeSLBackend::StreamSound(const char* path) {
  Record(Line("fslStreamSound", path ? path : ""));
  if (!m_streamSucceeds || !path) return 0;
  const FSLsound sound = m_nextHandle++;
  m_sounds[sound].stream = path;
  return sound;
}

void NullFreeSLBackend::FreeSound(FSLsound sound, bool music) {
  Record(Line("fslFreeSound", sound, music));
  m_sounds.erase(sound);
}

// Also resumes a paused sound, as it clears the paused flag.
void NullFreeSLBackend::Play(FSLsound sound) {
  Record(Line("fslSoundPlay", sound));
  if (Sound* record = Find(sound)) {
    record->playing = true;
    record->paused = false;
  }
}

void NullFreeSLBackend::Stop(FSLsound sound) {
  Record(Line("fslSoundStop", sound));
  if (Sound* record = Find(sound)) record->playing = record->paused = false;
}

void NullFreeSLBackend::Pause(FSLsound sound) {
  Record(Line("fslSoundPause", sound));
  // Playing stays true while paused, so IsPlaying and IsPaused both hold; a sound that is not
  // playing cannot become paused.
  if (Sound* record = Find(sound); record && record->playing) record->paused = true;
}

bool NullFreeSLBackend::IsPlaying(FSLsound sound) {
  const Sound* record = Find(sound);
  return record && record->playing;
}

bool NullFreeSLBackend::IsPaused(FSLsound sound) {
  const Sound* record = Find(sound);
  return record && record->paused;
}

void NullFreeSLBackend::SetGain(FSLsound sound, float gain) {
  Record(Line("fslSoundSetGain", sound, gain));
  if (Sound* record = Find(sound)) record->gain = gain;
}

void NullFreeSLBackend::SetLooping(FSLsound sound, bool loop) {
  Record(Line("fslSoundSetLooping", sound, loop));
  if (Sound* record = Find(sound)) record->looping = loop;
}

void NullFreeSLBackend::SetSourceRelative(FSLsound sound, bool relative) {
  Record(Line("fslSoundSetSourceRelative", sound, relative));
  if (Sound* record = Find(sound)) record->relative = relative;
}

bool NullFreeSLBackend::IsSourceRelative(FSLsound sound) {
  const Sound* record = Find(sound);
  return record && record->relative;
}

void NullFreeSLBackend::SetPosition(FSLsound sound, float x, float y, float z) {
  Record(Line("fslSoundSetPosition", sound, x, y, z));
  if (Sound* record = Find(sound)) Store(record->position, x, y, z);
}

void NullFreeSLBackend::SetVelocity(FSLsound sound, float x, float y, float z) {
  Record(Line("fslSoundSetVelocity", sound, x, y, z));
  if (Sound* record = Find(sound)) Store(record->velocity, x, y, z);
}

// The listener has no stored state: its position, velocity and orientation can be checked only
// through the recorded lines.
void NullFreeSLBackend::SetListenerPosition(float x, float y, float z) {
  Record(Line("fslSetListenerPosition", x, y, z));
}

void NullFreeSLBackend::SetListenerVelocity(float x, float y, float z) {
  Record(Line("fslSetListenerVelocity", x, y, z));
}

void NullFreeSLBackend::SetListenerOrientation(float atX, float atY, float atZ, float upX,
                                               float upY, float upZ) {
  Record(Line("fslSetListenerOrientation", atX, atY, atZ, upX, upY, upZ));
}

}  // namespace plat
