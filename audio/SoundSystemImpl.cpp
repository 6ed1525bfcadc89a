/*
 * Keeps a table of registered sounds and plays them through the fsl library on effect channels,
 * plus one channel for music and one for atmosphere. A play request finds the slot, loads its
 * samples if they are not held yet and starts a voice; music is streamed from its file instead.
 * One mutex covers this state: Guard takes it and releases it around slow file work, after which
 * the slot is checked again by its registration number. Update has to run regularly: it follows
 * buffers still being read, frees finished channels, advances fades and starts waiting music or
 * atmosphere.
 */
#include "audio/SoundSystemImpl.h"

#include <algorithm>
#include <cmath>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"
#include "foundation/LuaFileCallbacks.h"
#include "foundation/Timer.h"
#include "foundation/UnreadableFile.h"

namespace {

// Fades, the least-recently-used order and the repeat limit all read this one clock, so their
// times can be compared with each other.
int Now() { return xGetGameClock().GetTime(); }

// 0..1; NaN counts as the fallback.
float Clamp01(float value, float fallback) {
  // Without this test the line below would turn NaN into 0, which for a pan is one far side
  // instead of the centre 0.5.
  if (std::isnan(value)) return fallback;
  return std::min(1.0f, std::max(0.0f, value));
}

// A fade below 0 counts as 0 (a negative fade would never end).
int FadeOf(int fade) { return fade < 0 ? 0 : fade; }

// A name without a three-letter extension is taken as a WAV file.
cString NormalisedName(const cString& name) {
  const int length = name.GetLength();
  // The dot is looked for four characters from the end: "hit.ogg" stays as it is, "hit" becomes
  // "hit.WAV" and "hit.flac" becomes "hit.flac.WAV". The result is never empty, which StartMusic
  // relies on.
  if (length < 5 || name[length - 4] != u'.') return name + cString(u".WAV");
  return name;
}

}  // namespace

// Holds the mutex for a scope. Buffers and voices put on the let-go lists under the lock are
// destroyed just after it is released, so other threads do not wait for that work.
class SoundSystemImpl::Guard {
 public:
  // Const getters lock too, and their unlock empties the let-go lists, which needs the non-const
  // object.
  explicit Guard(const SoundSystemImpl& impl)
      : m_impl(const_cast<SoundSystemImpl&>(impl)), m_lock(impl.m_mutex) {}
  ~Guard() {
    // Unlocking a lock that is not held throws, so a guard already released by hand is left alone.
    if (m_lock.owns_lock()) Unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // Released around a file's look-up, read or decode; what the table let go of meanwhile
  // is destroyed first.
  void Unlock() {
    std::vector<FSLbuffer> buffers;
    std::vector<FSLsound> sounds;
    // Both lists are taken while the mutex is still held; after the unlock another thread may be
    // adding to them.
    buffers.swap(m_impl.m_letGoBuffers);
    sounds.swap(m_impl.m_letGoSounds);
    m_lock.unlock();
    // Voices go before buffers, as a voice may still refer to one of the buffers.
    for (const FSLsound sound : sounds) fslFreeSound(sound, true);
    for (const FSLbuffer buffer : buffers) fslDestroyBuffer(buffer);
  }
  void Lock() { m_lock.lock(); }

 private:
  SoundSystemImpl& m_impl;
  std::unique_lock<std::mutex> m_lock;
};

SoundSystemImpl::~SoundSystemImpl() {
  // IsInitialised gives the mutex back before Shutdown takes it; std::mutex cannot be locked twice
  // by one thread.
  if (IsInitialised()) Shutdown();
}

// A second call changes nothing and answers true, whatever its arguments. When the library does
// not start, that is logged, the table and channels are still set up, and the answer is true as
// well.
bool SoundSystemImpl::Init(int maxSounds, int channels, int budgetKb) {
  Guard guard(*this);
  if (m_fInitialised) return true;
  // A request for more than kMaxChannels gets kMaxChannels, a negative one gets no channels at
  // all.
  channels = std::max(0, std::min(channels, kMaxChannels));
  // Set before the library starts, so that the files it opens go through the game's own file
  // functions.
  fslSetIoCallbacks(
      FSLio_callbacks{xLuaFileOpen, xLuaFileClose, xLuaFileRead, xLuaFileTell, xLuaFileSeek});
  fslSetErrorCallback(&SoundSystemImpl::OnFreeSLError);
  fslSetAutoUpdateSleepDuration(1.0);
  // The && stops at the first mode that starts, so the second and third are tried only after a
  // failure.
  if (!fslInit(2) && !fslInit(5) && !fslInit(7))
    xGetLogger().Print(u"Audio init failed. Please report.\n");
  fslSetAutoUpdate(true);
  m_xChannels.assign(size_t(channels), SoundChannel());
  m_iMemoryBudget = budgetKb;
  // The Locked variant is needed here: SetMaxSounds would wait for the mutex this call already
  // holds.
  SetMaxSoundsLocked(std::max(0, maxSounds));
  xGetLogger().Print(u"Sound System inited\n");
  m_fInitialised = true;
  return true;
}

// The library may call this from inside a call made with the mutex held, so it must not take the
// mutex itself.
void SoundSystemImpl::OnFreeSLError(const char* text, bool error) {
  xGetLogger().Print(error ? u"audio error: %s\n" : u"audio warning: %s\n", cString(text));
}

void SoundSystemImpl::Shutdown() {
  Guard guard(*this);
  if (!m_fInitialised) return;
  xGetLogger().Print(u"Shutting down Sound System");
  // The first refusal was told by RegisterSound and not counted, so ten refusals print 9 here.
  if (m_iRefusedAfterTold > 0) {
    xDebugPrintf("The full sound table refused %lld more sounds\n",
                 static_cast<long long>(m_iRefusedAfterTold));
    m_iRefusedAfterTold = 0;
  }
  if (m_MusicChannel.used) {
    xDebugPrintf("\tStopping music channel\n");
    StopChannel(m_MusicChannel, 0);
    xGetLogger().Print(u"Stopped music");
  }
  // Effect channels are not stopped here; they end below, when the sound each one plays is
  // unloaded.
  if (m_AtmosChannel.used) {
    StopChannel(m_AtmosChannel, 0);
    xGetLogger().Print(u"Stopped atmosphere");
  }
  // Switching auto-update off waits for the library's stream thread to end, so no
  // sleep is needed before the buffers go.
  guard.Unlock();
  // The mutex is free during this wait, so calls from other threads are not held up by it.
  fslSetAutoUpdate(false);
  guard.Lock();
  xGetLogger().Print(u"Stopped stream thread");
  for (int id = 0; id < int(m_xSound.size()); ++id) UnloadSoundLocked(id);
  xGetLogger().Print(u"unloaded sounds");
  // This unlock destroys the buffers that the loop above let go of. It has to come before
  // fslShutDown, while the library can still take them back.
  guard.Unlock();
  fslShutDown();
  guard.Lock();
  xGetLogger().Print(u"shutdown sound");
  SetMaxSoundsLocked(0);
  xGetLogger().Print(u"Sound System shutdown");
  m_fInitialised = false;
}

void SoundSystemImpl::SetMaxSounds(int count) {
  Guard guard(*this);
  SetMaxSoundsLocked(count);
}

// Growing keeps the registered sounds and their ids. Shrinking empties the whole table: going from
// 100 to 50 leaves no sound, not the first 50. Voices and buffers are not released here, so sounds
// have to be unloaded before a shrink, as Shutdown does.
void SoundSystemImpl::SetMaxSoundsLocked(int count) {
  ASSERT(m_iMaxSounds == int(m_xSound.size()),
         "cant set number of sounds after sounds are registered");
  count = std::max(0, count);
  if (count < m_iMaxSounds) {
    m_xSound.clear();
    m_xSoundNames.clear();
    m_xSoundTitles.clear();
  }
  m_iMaxSounds = count;
  // The three arrays share the slot number as index and must keep the same length. New slots start
  // as a default SoundEntry, which is a free one.
  m_xSound.resize(size_t(count));
  m_xSoundNames.resize(size_t(count));
  m_xSoundTitles.resize(size_t(count));
}

void SoundSystemImpl::SetMemoryBudget(int budgetKb) {
  Guard guard(*this);
  // Nothing is unloaded here; a smaller budget takes effect at the next load that counts against
  // it.
  m_iMemoryBudget = budgetKb;
}

int SoundSystemImpl::GetMemoryBudget() const {
  Guard guard(*this);
  return m_iMemoryBudget;
}

void SoundSystemImpl::SetApplicationActive(bool active) {
  Guard guard(*this);
  // PlaySoundLocked is the one place that obeys this flag: sounds already playing go on, and
  // direct PlayMusic or PlayAtmosphere calls still start.
  m_fApplicationActive = active;
}

bool SoundSystemImpl::IsApplicationActive() const {
  Guard guard(*this);
  return m_fApplicationActive;
}

bool SoundSystemImpl::IsInitialised() const {
  Guard guard(*this);
  return m_fInitialised;
}

int SoundSystemImpl::GetFillingCount() const {
  Guard guard(*this);
  return int(m_filling.size());
}

int SoundSystemImpl::GetMemoryUsed() const {
  Guard guard(*this);
  // KB of file size, counted for loaded sounds of cache modes 0 and 2.
  return m_iMemoryUsed;
}

int64_t SoundSystemImpl::GetSampleBytesHeld() const {
  Guard guard(*this);
  // Bytes of samples over all loaded sounds, including the allowances set aside for loads under
  // way and for buffers still being read.
  return m_iSampleBytesHeld;
}

int SoundSystemImpl::GetMaxSounds() const {
  Guard guard(*this);
  return m_iMaxSounds;
}

int SoundSystemImpl::GetQueuedMusic() const {
  Guard guard(*this);
  // Update takes a value below 0 as nothing waiting.
  return m_music.id;
}

int SoundSystemImpl::GetQueuedAtmosphere() const {
  Guard guard(*this);
  return m_atmosphere.id;
}

int SoundSystemImpl::GetOption(int option) const {
  Guard guard(*this);
  if (option == 0) return m_option0;
  if (option == 1) return m_option1;
  return 0;
}

void SoundSystemImpl::SetOption(int option, int value) {
  Guard guard(*this);
  // A sound already playing keeps the mode it was started with, since PlaySoundLocked reads this
  // value once, at the start.
  if (option == 1) m_option1 = value;
}

// Takes no lock, so the caller has to keep other threads out while it uses the pointer. A change
// of the table size can leave the pointer dangling.
const SoundEntry* SoundSystemImpl::GetEntry(int id) const {
  return IsSlot(id) ? &m_xSound[size_t(id)] : nullptr;
}

const cString& SoundSystemImpl::GetSoundName(int id) const {
  // A static empty string, so that the returned reference stays valid for an unknown id too.
  static const cString kNone;
  return IsSlot(id) ? m_xSoundNames[size_t(id)] : kNone;
}

const SoundChannel* SoundSystemImpl::GetChannel(int channel) const {
  // A channel is returned whether it is in use or not; callers test used themselves.
  return IsEffectChannel(channel) ? &m_xChannels[size_t(channel)] : nullptr;
}

// --- The sound table ---

int SoundSystemImpl::RegisterSound(const cString& file, int kind, int priority, int cacheMode,
                                   bool positional) {
  Guard guard(*this);
  // The lowest free slot wins, so ids are used again after UnregisterSound; the registration
  // number set below tells the old holder from the new one.
  int id = 0;
  while (id < int(m_xSound.size()) && !m_xSound[size_t(id)].fFree) ++id;
  if (id >= int(m_xSound.size())) {
    if (xFirstTelling(m_fFullTableTold)) {
      ASSERTF(id < int(m_xSound.size()), "Couldnt register sound. registered: %d max: %d", id,
              int(m_xSound.size()));
      xDebugPrintf(
          "The sound table of %d sounds is full: the sounds it refuses from now on are "
          "counted, and told at the end\n",
          int(m_xSound.size()));
    } else {
      ++m_iRefusedAfterTold;
    }
    return -1;
  }
  SoundEntry& entry = m_xSound[size_t(id)];
  ASSERT(entry.fLoaded == false, "sound already loaded");
  entry.fFree = false;
  entry.fLoaded = false;
  entry.iPlaying = 0;
  entry.iId = id;
  // No size is known until a load looks at the file.
  entry.iSizeKB = -1;
  entry.iLastUsed = 0;
  // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
  entry.iPriority = uint8_t(priority & 0xFF);
  entry.iCacheMode = cacheMode;
  entry.iKind = kind;
  entry.f3D = positional;
  entry.fFileFailed = false;
  entry.file = SoundFileFacts();
  // Each registration gets its own number. A load or music start that released the lock compares
  // it through SameSound before touching the slot again.
  entry.iRegistration = ++m_iRegistrations;
  if (kind == 0) entry.iCacheMode = 1;  // music is streamed, never held in a buffer
  m_xSoundNames[size_t(id)] = NormalisedName(file);
  m_xSoundTitles[size_t(id)] = xGetFileTitleFromFileName(m_xSoundNames[size_t(id)]);
  return id;
}

void SoundSystemImpl::UnregisterSound(int id) {
  Guard guard(*this);
  if (!IsSlot(id) || m_xSound[size_t(id)].fFree) return;
  // The slot is given back: whatever plays it stops, its data goes, and requests
  // waiting for the music or atmosphere channel that name it are dropped.
  StopEveryChannelOf(id);
  // Comes after the stops, so no voice plays from the buffer any more when it is let go of.
  UnloadSoundLocked(id);
  if (m_music.id == id) m_music = QueuedRequest();
  if (m_atmosphere.id == id) m_atmosphere = QueuedRequest();
  // Otherwise the first play of a new sound in this slot could be refused as a repeat of the old
  // one.
  if (m_iLastSound == id) m_iLastSound = -1;
  m_xSound[size_t(id)] = SoundEntry();
  m_xSoundNames[size_t(id)] = cString();
  m_xSoundTitles[size_t(id)] = cString();
}

int SoundSystemImpl::FindSound(const cString& file) const {
  // Normalised as in RegisterSound, so that "hit" finds the sound stored as "hit.WAV".
  const cString name = NormalisedName(file);
  Guard guard(*this);
  for (size_t id = 0; id < m_xSound.size(); ++id) {
    if (m_xSound[id].fFree) continue;
    // The hash rules out most names cheaply, and the full comparison settles names that share one.
    // For a file registered twice the lower id is returned.
    if (m_xSoundNames[id].GetHash() == name.GetHash() && m_xSoundNames[id] == name) return int(id);
  }
  return -1;
}

// Picks what a load may unload to make room, or -1 for none. Sounds of cache mode 2 count towards
// the budget but are never picked, nor is a sound that plays or was last used at this very time.
// On a tie the lower id goes first.
int SoundSystemImpl::OldestIdleCachedSound(int now) const {
  int oldest = -1;
  for (int id = 0; id < int(m_xSound.size()); ++id) {
    const SoundEntry& e = m_xSound[size_t(id)];
    if (!e.fLoaded || e.iPlaying != 0 || e.iCacheMode != 0 || e.iLastUsed >= now) continue;
    if (oldest < 0 || e.iLastUsed < m_xSound[size_t(oldest)].iLastUsed) oldest = id;
  }
  return oldest;
}

// Needed after each stretch without the lock: the table may have shrunk, or the slot been freed or
// given to another sound. Pointers taken before the unlock have to be replaced by this result.
SoundEntry* SoundSystemImpl::SameSound(int id, unsigned registration) {
  if (!IsSlot(id)) return nullptr;
  SoundEntry& entry = m_xSound[size_t(id)];
  return !entry.fFree && entry.iRegistration == registration ? &entry : nullptr;
}

// Both callers release the mutex first, so this works on the name alone and touches no shared
// sound state.
SoundFileFacts SoundSystemImpl::LookAt(const cString& name) {
  SoundFileFacts file;
  // Taken first: a pack mounted during the look makes the facts look older, not newer.
  file.searchPath = cArchiveSystem::SearchPathChanges();
  file.path = xResolvePlatformFileName(name);
  // One look-up tells a missing file from an empty one: it serves the existence test, the
  // size the budget counts and the failure memory alike.
  file.length = xFindFileSize(file.path);
  return file;
}

// A failure holds while both the search path and the file length are unchanged. Mounting a pack or
// putting in a file of another length allows a new try; a file of the same length does not.
bool SoundSystemImpl::FailsAgain(const SoundEntry& entry, const SoundFileFacts& file) {
  return entry.fFileFailed && entry.iFailedSearchPath == file.searchPath &&
         entry.iFailedLength == file.length;
}

void SoundSystemImpl::RememberFailure(SoundEntry& entry, const SoundFileFacts& file) {
  entry.fFileFailed = true;
  entry.iFailedSearchPath = file.searchPath;
  entry.iFailedLength = file.length;
}

bool SoundSystemImpl::LoadSound(int id) {
  Guard guard(*this);
  return LoadSoundLocked(guard, id);
}

// Expects the lock held and may release it twice, so the caller must fetch its references into the
// table again. True means the slot still holds the same sound and it is loaded or needs no
// loading; samples may still be coming in.
bool SoundSystemImpl::LoadSoundLocked(Guard& guard, int id) {
  if (!IsSlot(id)) return false;
  SoundEntry* entry = &m_xSound[size_t(id)];
  if (entry->fFree) return false;
  if (entry->fLoaded) return true;
  // True without a buffer: a caller that needs one has to test fLoaded as well, as StartAtmosphere
  // does.
  if (entry->iKind == 0) return true;
  // The number and a copy of the name are taken before the unlock, as the slot can change hands
  // while the lock is free.
  const unsigned registration = entry->iRegistration;
  const cString name = m_xSoundNames[size_t(id)];
  guard.Unlock();
  const SoundFileFacts file = LookAt(name);
  guard.Lock();
  // Unregistered meanwhile, or loaded by the other thread.
  entry = SameSound(id, registration);
  if (!entry || entry->fLoaded) return entry != nullptr;
  if (FailsAgain(*entry, file)) return false;
  // A sound's samples are held whole in one buffer, and no sound a game plays comes near
  // the ceiling; a file too long to hold fewer samples (a pack's 2 GiB sound) is refused
  // unread, before anything is unloaded for it. The library holds the samples it reads
  // or decodes to the ceiling.
  if (file.length > kMaxSoundFileBytes) {
    xReportOversizedFile("Sound", file.path, file.length, kMaxSoundFileBytes);
    return false;
  }
  const bool budgeted = entry->iCacheMode == 0 || entry->iCacheMode == 2;
  // Whole KB of the file as stored, not of its decoded samples: 1000 bytes count as 0, 5000 as 4.
  const int sizeKb = int(std::max<int64_t>(file.length, 0) / 1024);
  if (budgeted) {
    entry->iSizeKB = sizeKb;
    // Room is made by unloading idle cached sounds, least recently used first. When none
    // is left the sounds in use hold the budget, and the load goes on past it: the budget
    // is what the cache keeps, not what a game may play.
    const int now = Now();
    // With a budget of 1000, 900 used, 50 being read and 200 wanted, the sum is 1150, so idle
    // sounds go until at most 750 is used. Each round unloads one sound, so the loop ends.
    while (m_iMemoryUsed + m_iMemoryReading + sizeKb > m_iMemoryBudget) {
      const int oldest = OldestIdleCachedSound(now);
      if (oldest < 0) break;
      UnloadSoundLocked(oldest);
    }
  }
  if (!file.Exists()) {
    xReportUnreadableFile(file.path);
    return false;
  }
  // The first part is read now, the rest while the sound plays, within an allowance. It is
  // held for the sound while its first part is read, so that loads at once stay within
  // the total.
  const int64_t allowance =
      std::max<int64_t>(0, std::min({kMaxSoundBytes, kMaxHeldSampleBytes - m_iSampleBytesHeld,
                                     int64_t(kFslFirstPartBytes) + kAllowanceStep}));
  // Added before the unlock, so that a load on another thread already sees this room as taken.
  m_iSampleBytesHeld += allowance;
  // Kept apart from m_iMemoryUsed, which takes the size over only once the load has succeeded.
  if (budgeted) m_iMemoryReading += sizeKb;
  guard.Unlock();
  const FSLbuffer buffer = fslLoadBufferFromFile(xGetFileExtension(file.path).ToUTF8().c_str(),
                                                 file.path.ToUTF8().c_str(), size_t(allowance));
  guard.Lock();
  // Both reservations are withdrawn before the outcome is looked at, so the early returns below
  // leave nothing reserved.
  m_iSampleBytesHeld -= allowance;
  if (budgeted) m_iMemoryReading -= sizeKb;
  entry = SameSound(id, registration);
  if (!entry || entry->fLoaded) {
    // The first to finish keeps its buffer; this one goes.
    if (buffer != 0) LetGoOfBuffer(buffer);
    return entry != nullptr;
  }
  if (buffer == 0) {
    // The next request then stops at FailsAgain instead of opening and decoding the same file
    // again.
    RememberFailure(*entry, file);
    return false;
  }
  entry->buffer = buffer;
  // FollowFilling needs these facts if it has to refuse the sound later.
  entry->file = file;
  // The whole allowance is counted for now, not what has been read; FollowFilling puts in the real
  // size once the buffer is whole.
  entry->iSampleBytes = allowance;
  m_iSampleBytesHeld += allowance;
  entry->iLastUsed = Now();
  entry->fLoaded = true;
  // The play count is kept: a streamed-music sound may be playing on the music channel
  // while its buffer is loaded for an effect channel.
  if (budgeted) {
    // UnloadSoundLocked takes exactly this number off again, so the two have to stay equal.
    entry->iSizeKB = sizeKb;
    m_iMemoryUsed += sizeKb;
  }
  m_filling.push_back(id);
  // A short sound can be whole already, and then leaves the list at once. A false answer means it
  // was refused and unloaded.
  return FollowFilling(id);
}

// Looks once at a buffer being read: a whole one gets its real size counted and leaves the list,
// one waiting for room gets more or is unloaded, and otherwise reading goes on. The id must be on
// m_filling, because the erase below needs to find it.
bool SoundSystemImpl::FollowFilling(int id) {
  SoundEntry& entry = m_xSound[size_t(id)];
  const FSLbuffer_state state = fslGetBufferState(entry.buffer);
  const int64_t held = int64_t(fslGetBufferSize(entry.buffer));
  if (state == FSL_BUFFER_WHOLE) {
    // Swaps the allowance for the real size: with 300000 set aside and 120000 held, the total
    // falls by 180000.
    m_iSampleBytesHeld += held - entry.iSampleBytes;
    entry.iSampleBytes = held;
    m_filling.erase(std::find(m_filling.begin(), m_filling.end(), id));
    return true;
  }
  if (state != FSL_BUFFER_WAITING) return true;
  // It has more samples than it may hold now: at least one more than it holds.
  const int64_t others = m_iSampleBytesHeld - entry.iSampleBytes;
  const int64_t more = std::min({kAllowanceStep, kMaxSoundBytes - entry.iSampleBytes,
                                 kMaxHeldSampleBytes - m_iSampleBytesHeld});
  if (more >= 4) {  // a frame at least
    entry.iSampleBytes += more;
    m_iSampleBytesHeld += more;
    // The library is told the new total for the buffer, not the increase.
    fslSetBufferAllowance(entry.buffer, size_t(entry.iSampleBytes));
    return true;
  }
  const SoundFileFacts file = entry.file;
  // Read before the unload, which sets iSampleBytes to 0.
  const bool pastTheCeiling = entry.iSampleBytes >= kMaxSoundBytes;
  UnloadSoundLocked(id);
  if (pastTheCeiling) {
    xReportOversizedContent("Sound", file.path, held + 1, kMaxSoundBytes);
    // Here the file itself is too long, so the refusal is remembered. Room in the total can come
    // back, so the other branch remembers nothing and a later request tries again.
    RememberFailure(entry, file);
  } else {
    xReportOverTotalContent("Sound", file.path, held + 1, others, kMaxHeldSampleBytes);
  }
  return false;
}

bool SoundSystemImpl::UnloadSound(int id) {
  Guard guard(*this);
  return UnloadSoundLocked(id);
}

// The slot stays registered and the next play loads it again. False is for an unknown id; a slot
// with nothing loaded answers true.
bool SoundSystemImpl::UnloadSoundLocked(int id) {
  if (!IsSlot(id)) return false;
  SoundEntry& entry = m_xSound[size_t(id)];
  if (entry.iPlaying != 0) StopSoundLocked(id, 0);
  // A streamed-music sound may also play on the music channel, which the stop above
  // leaves alone; its play is counted too, so it stops with the buffer.
  if (entry.fLoaded && entry.iPlaying != 0) StopEveryChannelOf(id);
  if (entry.fLoaded) {
    xGetLogger().Print(u"unloading %s", m_xSoundTitles[size_t(id)]);
    ASSERT(entry.iPlaying == 0, "Cant unload playing sound");
    // The buffer is destroyed when the guard next unlocks, by which time the voices playing from
    // it have been freed.
    LetGoOfBuffer(entry.buffer);
    entry.buffer = 0;
    entry.fLoaded = false;
    // A sound unloaded in the middle of its reading must leave the list too, or Update would go on
    // asking about buffer 0.
    const auto filling = std::find(m_filling.begin(), m_filling.end(), id);
    if (filling != m_filling.end()) m_filling.erase(filling);
    entry.iPlaying = 0;
    m_iSampleBytesHeld -= entry.iSampleBytes;
    entry.iSampleBytes = 0;
    if (entry.iCacheMode == 0 || entry.iCacheMode == 2) m_iMemoryUsed -= entry.iSizeKB;
  }
  return true;
}

// --- Effect channels ---

int SoundSystemImpl::PlaySound(int id, const SoundPlayParams& params) {
  Guard guard(*this);
  return PlaySoundLocked(guard, id, params);
}

// Returns the effect channel, or -1 when nothing was started on one. Music and atmosphere also
// answer -1 when they do start, since they use no effect channel.
int SoundSystemImpl::PlaySoundLocked(Guard& guard, int id, const SoundPlayParams& params) {
  if (!IsSlot(id) || m_xSound[size_t(id)].fFree) return -1;
  const int now = Now();
  // Limits quick repeats of one sound: after a request at time 100, one at 104 is refused and one
  // at 105 passes. Only the latest id is remembered, so two sounds taking turns are not limited.
  if (id == m_iLastSound && now < m_iLastSoundTime + 5) return -1;
  // Noted before the checks below, so a request they turn down also holds back a quick repeat.
  m_iLastSound = id;
  m_iLastSoundTime = now;
  if (!m_fApplicationActive) return -1;
  const int kind = m_xSound[size_t(id)].iKind;
  if (kind == 0) return PlayMusicLocked(guard, id, params.fadeTime, params.loop);
  if (kind == 1) return PlayAtmosphereLocked(guard, id, params.fadeTime, params.loop);
  // Loaded, the slot holds the same sound (the load may have released the lock).
  if (!LoadSoundLocked(guard, id)) return -1;
  SoundEntry& entry = m_xSound[size_t(id)];
  // Looked for after the load, as another thread may have taken a channel while the lock was free.
  int index = 0;
  while (index < int(m_xChannels.size()) && m_xChannels[size_t(index)].used) ++index;
  // No playing sound is cut off to make room: with all channels in use the request is dropped, and
  // the sound stays loaded.
  if (index >= int(m_xChannels.size())) return -1;
  const FSLsound sound = fslCreateSoundFromBuffer(entry.buffer);
  if (sound == 0) return -1;
  fslSoundSetSourceRelative(sound, !(entry.f3D && m_option1 != 0));
  // The same place that a centred pan gives in SetChannelPanLocked.
  fslSoundSetPosition(sound, 0.0f, 0.0f, 1.0f);
  // Whether an effect loops depends on its kind; params.loop is handed on for music and
  // atmosphere.
  if (entry.iKind == 6) fslSoundSetLooping(sound, true);
  entry.iLastUsed = now;
  // StopChannel takes this one off again; while the count is above 0 the cache does not unload the
  // sound to make room.
  ++entry.iPlaying;
  SoundChannel& channel = m_xChannels[size_t(index)];
  // Filled in before the two setters below: they ignore a channel not in use, and a fading flag
  // left set would keep the gain from being applied.
  channel.used = true;
  channel.sound = sound;
  channel.idSound = id;
  channel.fading = false;
  SetChannelPanLocked(index, params.pan);
  SetChannelVolumeLocked(index, params.volume);
  fslSoundPlay(sound);
  ASSERT(fslSoundIsPlaying(sound), "fslSoundIsPlaying(channel)");
  return index;
}

// With a fade the channel is only marked: it stays in use, Update lowers its gain, and Fade comes
// back here with 0 at the end. Without one the voice is freed at once and the channel can be taken
// again.
void SoundSystemImpl::StopChannel(SoundChannel& channel, int fade) {
  if (!channel.used) return;
  ASSERT(channel.sound, "p_iChannel.sound");
  ASSERT(channel.idSound != -1, "p_iChannel.idSound != -1");
  fade = FadeOf(fade);
  if (fade != 0) {
    channel.fading = true;
    channel.fadeStart = Now();
    channel.fadeTime = fade;
    return;
  }
  fslSoundStop(channel.sound);
  const bool music = IsSlot(channel.idSound) && m_xSound[size_t(channel.idSound)].iKind == 0;
  fslFreeSound(channel.sound, music);
  channel.used = false;
  channel.fading = false;
  if (IsSlot(channel.idSound)) --m_xSound[size_t(channel.idSound)].iPlaying;
  channel.idSound = -1;
  channel.sound = 0;
}

// Goes by the sound on each channel, where StopSoundLocked goes by the kind of the sound. So it
// also finds a sound on the music channel whose own kind is not music.
void SoundSystemImpl::StopEveryChannelOf(int id) {
  if (m_MusicChannel.used && m_MusicChannel.idSound == id) StopChannel(m_MusicChannel, 0);
  if (m_AtmosChannel.used && m_AtmosChannel.idSound == id) StopChannel(m_AtmosChannel, 0);
  for (SoundChannel& channel : m_xChannels) {
    if (channel.used && channel.idSound == id) StopChannel(channel, 0);
  }
}

void SoundSystemImpl::StopSoundChannel(int channel, int fade) {
  Guard guard(*this);
  if (IsEffectChannel(channel)) StopChannel(m_xChannels[size_t(channel)], fade);
}

void SoundSystemImpl::StopSound(int id, int fade) {
  Guard guard(*this);
  StopSoundLocked(id, fade);
}

void SoundSystemImpl::StopSoundLocked(int id, int fade) {
  if (!IsSlot(id)) return;
  const int kind = m_xSound[size_t(id)].iKind;
  // The music channel is stopped at once, whichever track it plays; the fade given applies to the
  // effect channels below. The same holds for atmosphere.
  if (kind == 0 && m_MusicChannel.used) {
    xDebugPrintf("\tStopping music channel\n");
    StopChannel(m_MusicChannel, 0);
  }
  if (kind == 1 && m_AtmosChannel.used) StopChannel(m_AtmosChannel, 0);
  for (SoundChannel& channel : m_xChannels) {
    if (channel.used && channel.idSound == id) StopChannel(channel, fade);
  }
}

void SoundSystemImpl::StopAllChannels() {
  Guard guard(*this);
  // Effect channels only: music and atmosphere play on.
  for (SoundChannel& channel : m_xChannels) StopChannel(channel, 0);
}

void SoundSystemImpl::PauseChannel(int index) {
  Guard guard(*this);
  if (!IsEffectChannel(index) || !m_xChannels[size_t(index)].used) return;
  SoundChannel& channel = m_xChannels[size_t(index)];
  ASSERT(channel.sound, "channel.sound");
  ASSERT(channel.idSound != -1, "channel.idSound != -1");
  fslSoundPause(channel.sound);
}

void SoundSystemImpl::ResumeChannel(int index) {
  Guard guard(*this);
  if (!IsEffectChannel(index) || !m_xChannels[size_t(index)].used) return;
  SoundChannel& channel = m_xChannels[size_t(index)];
  // A voice that is not paused is left as it is rather than started again.
  if (!fslSoundIsPaused(channel.sound)) return;
  fslSoundPlay(channel.sound);
  ASSERT(fslSoundIsPlaying(channel.sound), "fslSoundIsPlaying(channel.sound)");
}

void SoundSystemImpl::SetChannelVolume(int index, float volume) {
  Guard guard(*this);
  SetChannelVolumeLocked(index, volume);
}

void SoundSystemImpl::SetChannelVolumeLocked(int index, float volume) {
  if (!IsEffectChannel(index) || !m_xChannels[size_t(index)].used) return;
  SoundChannel& channel = m_xChannels[size_t(index)];
  channel.volume = Clamp01(volume, 0.0f);
  // The stored volume leaves out the overall one: 0.5 with an overall 0.8 gives a gain of 0.4.
  // During a fade it is just stored, and Fade uses it at the next Update.
  if (!channel.fading) fslSoundSetGain(channel.sound, channel.volume * m_fSoundVolume);
}

void SoundSystemImpl::SetChannelPan(int index, float pan) {
  Guard guard(*this);
  SetChannelPanLocked(index, pan);
}

void SoundSystemImpl::SetChannelPanLocked(int index, float pan) {
  if (!IsEffectChannel(index) || !m_xChannels[size_t(index)].used) return;
  SoundChannel& channel = m_xChannels[size_t(index)];
  channel.pan = Clamp01(pan, 0.5f);
  if (IsSlot(channel.idSound) && m_xSound[size_t(channel.idSound)].f3D) {
    const SoundEntry& entry = m_xSound[size_t(channel.idSound)];
    ASSERT(!entry.f3D, "Cant currently pan stereo sounds");
    return;
  }
  ASSERT(fslSoundIsSourceRelative(channel.sound), "fslSoundIsSourceRelative(sound)");
  // Maps a pan of 0 to 1 onto x from -1 to 1: 0.25 gives -0.5, and the centre 0.5 gives 0.
  fslSoundSetPosition(channel.sound, (channel.pan - 0.5f) * 2.0f, 0.0f, 1.0f);
}

float SoundSystemImpl::GetChannelVolume(int index) const {
  Guard guard(*this);
  const SoundChannel* channel = GetChannel(index);
  return channel && channel->used ? channel->volume : 0.0f;
}

float SoundSystemImpl::GetChannelPan(int index) const {
  Guard guard(*this);
  const SoundChannel* channel = GetChannel(index);
  return channel && channel->used ? channel->pan : 0.5f;
}

void SoundSystemImpl::SetChannelPosition(int index, float x, float y, float z) {
  Guard guard(*this);
  const SoundChannel* channel = GetChannel(index);
  // With option 1 off the call does nothing, and the voice stays where its start or its pan put
  // it.
  if (!channel || !channel->used || m_option1 == 0) return;
  if (!m_xSound[size_t(channel->idSound)].f3D) return;
  // The 1 added to z makes position (0, 0, 0) land on (0, 0, 1), the place where each effect
  // starts.
  fslSoundSetPosition(channel->sound, x, y, z + 1.0f);
}

void SoundSystemImpl::SetChannelVelocity(int index, float x, float y, float z) {
  Guard guard(*this);
  const SoundChannel* channel = GetChannel(index);
  if (!channel || !channel->used || m_option1 == 0) return;
  if (!m_xSound[size_t(channel->idSound)].f3D) return;
  fslSoundSetVelocity(channel->sound, x, y, z);
}

// Looks at effect channels only, so music and atmosphere are not seen, while an effect fading out
// still counts. The lock is taken in GetChannelOfSound; taking it here too would block.
bool SoundSystemImpl::IsSoundPlaying(int id) const { return GetChannelOfSound(id) != -1; }

int SoundSystemImpl::GetChannelOfSound(int id) const {
  Guard guard(*this);
  for (size_t index = 0; index < m_xChannels.size(); ++index) {
    if (m_xChannels[index].used && m_xChannels[index].idSound == id) return int(index);
  }
  return -1;
}

void SoundSystemImpl::SetSoundVolume(float volume) {
  Guard guard(*this);
  m_fSoundVolume = Clamp01(volume, 0.0f);
  // Giving each channel its own volume back works out its gain with the new overall volume.
  for (int index = 0; index < int(m_xChannels.size()); ++index)
    SetChannelVolumeLocked(index, m_xChannels[size_t(index)].volume);
  // The atmosphere follows the sound volume, not the music volume; its own volume is 1, so the
  // overall one is the whole gain.
  if (m_AtmosChannel.used && !m_AtmosChannel.fading)
    fslSoundSetGain(m_AtmosChannel.sound, m_fSoundVolume);
}

float SoundSystemImpl::GetSoundVolume() const {
  Guard guard(*this);
  return m_fSoundVolume;
}

void SoundSystemImpl::PauseAll() {
  Guard guard(*this);
  // The atmosphere channel is left out here and in ResumeAll, so neither call changes it.
  for (SoundChannel& channel : m_xChannels) {
    if (!channel.used) continue;
    ASSERT(channel.sound, "channel.sound");
    ASSERT(channel.idSound != -1, "channel.idSound != -1");
    fslSoundPause(channel.sound);
  }
  if (m_MusicChannel.used) fslSoundPause(m_MusicChannel.sound);
}

void SoundSystemImpl::ResumeAll() {
  Guard guard(*this);
  for (SoundChannel& channel : m_xChannels) {
    if (!channel.used || !fslSoundIsPaused(channel.sound)) continue;
    fslSoundPlay(channel.sound);
    ASSERT(fslSoundIsPlaying(channel.sound), "fslSoundIsPlaying(channel.sound)");
  }
  // Music is not resumed: the channel is freed, and the next request starts a track.
  if (m_MusicChannel.used) {
    xDebugPrintf("\tStopping music channel\n");
    StopChannel(m_MusicChannel, 0);
  }
}

// --- Music and atmosphere ---

bool SoundSystemImpl::QueueBehind(SoundChannel& channel, void (SoundSystemImpl::*stop)(int), int id,
                                  int fade, bool loop, QueuedRequest& queued) {
  // True tells the caller to start nothing now, because the sound already plays or has been put in
  // the queue. False means the channel is free and the sound can start at once.
  if (!channel.used) return false;
  if (channel.idSound == id) return true;  // it plays already, also while it fades out
  // With a fade of 0 this stop frees the channel, and the test further down answers false. A
  // channel already fading is not stopped, so a request with fade 0 waits for that fade to end.
  if (!channel.fading) (this->*stop)(fade);
  if (fade != 0) {
    channel.fading = true;
    channel.fadeStart = Now();
    channel.fadeTime = fade;
  }
  if (!channel.used) return false;
  // Written after the stop above, which clears the waiting request when it has a fade. There is
  // room for one request, so a newer one replaces an older one.
  queued.id = id;
  queued.loop = loop;
  return true;
}

int SoundSystemImpl::PlayMusic(int id, int fade, bool loop) {
  Guard guard(*this);
  // The result is -1 in every case, so it does not tell whether the track started.
  return PlayMusicLocked(guard, id, fade, loop);
}

int SoundSystemImpl::PlayMusicLocked(Guard& guard, int id, int fade, bool loop) {
  if (QueueBehind(m_MusicChannel, &SoundSystemImpl::StopMusicLocked, id, FadeOf(fade), loop,
                  m_music))
    return -1;
  return StartMusic(guard, id, loop);
}

int SoundSystemImpl::StartMusic(Guard& guard, int id, bool loop) {
  // An empty name marks a free slot, since a registered name has at least its extension.
  if (!IsSlot(id) || m_xSoundNames[size_t(id)].IsEmpty()) return -1;
  const unsigned registration = m_xSound[size_t(id)].iRegistration;
  const cString name = m_xSoundNames[size_t(id)];
  // Tried at each request and, queued, at every update: a missing file costs a look-up
  // (and is named once), a file that could not be streamed is opened again only when that
  // could turn out otherwise. The file is looked at and opened without the lock.
  guard.Unlock();
  const SoundFileFacts file = LookAt(name);
  guard.Lock();
  SoundEntry* entry = SameSound(id, registration);
  if (!entry) return -1;
  if (!file.Exists()) {
    xReportUnreadableFile(file.path);
    return -1;
  }
  if (FailsAgain(*entry, file)) return -1;
  xDebugPrintf("\tPlaying music %s\n", name.ToUTF8().c_str());
  ASSERT(xGetFileExtension(file.path).CompareNoCase(u"OGG") == 0, "Sound isnt an ogg vorbis");
  guard.Unlock();
  const FSLsound sound = fslStreamSound(file.path.ToUTF8().c_str());
  guard.Lock();
  entry = SameSound(id, registration);
  if (!entry || m_MusicChannel.used) {
    // Unregistered meanwhile, or the channel taken by another request.
    if (sound != 0) LetGoOfVoice(sound);
    return -1;
  }
  if (sound == 0) {
    // The library has said why.
    if (!entry->fFileFailed) xGetLogger().Print(u"Music file %s could not be streamed\n", name);
    // From now on the retries that Update makes for a waiting track end at FailsAgain, until the
    // file length or the search path changes.
    RememberFailure(*entry, file);
    return -1;
  }
  SoundEntry& music = *entry;
  // Lets a later failure be logged again.
  music.fFileFailed = false;
  m_MusicChannel.pan = 0.5f;
  m_MusicChannel.sound = sound;
  m_MusicChannel.used = true;
  m_MusicChannel.idSound = id;
  m_MusicChannel.volume = 1.0f;
  m_MusicChannel.fading = false;
  // Cleared only now that a track plays: the early returns above leave a waiting request for the
  // next Update to try. A different track still waiting is dropped.
  m_music = QueuedRequest();
  fslSoundPlay(sound);
  // Music never holds a buffer. A streamed-music sound played on an effect channel
  // before has one: it is released here when nothing plays from it, and otherwise stays
  // loaded (and counted once) until it is unloaded like any other sound.
  if (music.fLoaded && music.iPlaying == 0) UnloadSoundLocked(id);
  music.iLastUsed = Now();
  // Counted after the release above, whose test for 0 would otherwise see this very play and keep
  // the buffer.
  ++music.iPlaying;
  fslSoundSetGain(sound, m_fMusicVolume);
  fslSoundSetLooping(sound, loop);
  return -1;
}

int SoundSystemImpl::PlayAtmosphere(int id, int fade, bool loop) {
  Guard guard(*this);
  return PlayAtmosphereLocked(guard, id, fade, loop);
}

int SoundSystemImpl::PlayAtmosphereLocked(Guard& guard, int id, int fade, bool loop) {
  if (QueueBehind(m_AtmosChannel, &SoundSystemImpl::StopAtmosphereLocked, id, FadeOf(fade), loop,
                  m_atmosphere))
    return -1;
  return StartAtmosphere(guard, id);
}

int SoundSystemImpl::StartAtmosphere(Guard& guard, int id) {
  FSLsound sound = 0;
  // The load may release the lock: the channel may have been taken meanwhile.
  if (LoadSoundLocked(guard, id) && m_xSound[size_t(id)].fLoaded) {
    ASSERT(!m_AtmosChannel.used, "!m_AtmosChannel.used");
    if (!m_AtmosChannel.used) sound = fslCreateSoundFromBuffer(m_xSound[size_t(id)].buffer);
  }
  // The waiting request is left in place, so Update tries it again.
  if (sound == 0) return -1;
  fslSoundSetGain(sound, m_fSoundVolume);
  fslSoundSetSourceRelative(sound, true);
  fslSoundSetPosition(sound, 0.0f, 0.0f, 1.0f);
  fslSoundSetLooping(sound, true);
  SoundEntry& entry = m_xSound[size_t(id)];
  entry.iLastUsed = Now();
  ++entry.iPlaying;
  m_AtmosChannel.volume = 1.0f;
  m_AtmosChannel.idSound = id;
  m_AtmosChannel.sound = sound;
  m_AtmosChannel.used = true;
  m_AtmosChannel.pan = 0.5f;
  m_AtmosChannel.fading = false;
  m_atmosphere = QueuedRequest();
  fslSoundPlay(sound);
  return -1;
}

void SoundSystemImpl::StopMusic(int fade) {
  Guard guard(*this);
  StopMusicLocked(fade);
}

void SoundSystemImpl::StopMusicLocked(int fade) {
  if (!m_MusicChannel.used) return;
  fade = FadeOf(fade);
  xDebugPrintf("\tStopping music channel\n");
  StopChannel(m_MusicChannel, fade);
  // A stop with a fade also drops the track waiting behind it. After a stop without one the
  // waiting track stays, and the next Update starts it.
  if (fade != 0) m_music = QueuedRequest();
}

void SoundSystemImpl::StopAtmosphere(int fade) {
  Guard guard(*this);
  StopAtmosphereLocked(fade);
}

void SoundSystemImpl::StopAtmosphereLocked(int fade) {
  if (!m_AtmosChannel.used) return;
  fade = FadeOf(fade);
  StopChannel(m_AtmosChannel, fade);
  if (fade != 0) m_atmosphere = QueuedRequest();
}

bool SoundSystemImpl::IsMusicPlaying() const {
  Guard guard(*this);
  return m_MusicChannel.used;
}

bool SoundSystemImpl::IsAtmospherePlaying() const {
  Guard guard(*this);
  return m_AtmosChannel.used;
}

float SoundSystemImpl::GetMusicVolume() const {
  Guard guard(*this);
  return m_fMusicVolume;
}

void SoundSystemImpl::SetMusicVolume(float volume) {
  Guard guard(*this);
  m_fMusicVolume = Clamp01(volume, 0.0f);
  // A fading track is set as well, until Fade works out its gain again at the next Update.
  if (m_MusicChannel.used) fslSoundSetGain(m_MusicChannel.sound, m_fMusicVolume);
}

bool SoundSystemImpl::Fade(SoundChannel& channel, int now, float volume) {
  if (!channel.fading) return true;
  // Added as unsigned numbers, so a sum beyond the int range does not overflow.
  const uint32_t end = uint32_t(channel.fadeStart) + uint32_t(channel.fadeTime);
  // The share of the fade still left: started at 1000 for 500, at time 1200 it is (1500 - 1200) /
  // 500 = 0.6. The divisor is above 0, since a channel is marked as fading only with a fade above
  // 0.
  const double f = (double(end) - double(now)) / double(channel.fadeTime);
  if (!(f > 0.0)) {
    StopChannel(channel, 0);
    return false;
  }
  // A fade begun on another thread after Update read the clock gives more than 1, hence the cap.
  // With a channel volume of 0.5, 0.6 left and an overall 0.8 the gain is 0.24.
  fslSoundSetGain(channel.sound, channel.volume * float(std::min(f, 1.0)) * volume);
  return true;
}

void SoundSystemImpl::Update() {
  Guard guard(*this);
  const int now = Now();
  // Each sound being read is followed once; one refused leaves the list.
  const std::vector<int> filling = m_filling;
  // Walks a copy, because FollowFilling takes ids off the list itself.
  for (const int id : filling) {
    if (std::find(m_filling.begin(), m_filling.end(), id) != m_filling.end()) FollowFilling(id);
  }
  for (SoundChannel& channel : m_xChannels) {
    if (!channel.used) continue;
    // An effect that has ended keeps its channel until this check, so without regular updates the
    // channels would run out and PlaySound would answer -1.
    if (!fslSoundIsPlaying(channel.sound))
      StopChannel(channel, 0);
    else
      Fade(channel, now, m_fSoundVolume);
  }
  if (m_MusicChannel.used) {
    if (!fslSoundIsPlaying(m_MusicChannel.sound)) {
      xDebugPrintf("\tMusic finished playing\n");
      // A waiting track starts at the next Update, not in this one, as this branch has already
      // been taken.
      StopChannel(m_MusicChannel, 0);
    } else {
      Fade(m_MusicChannel, now, m_fMusicVolume);
    }
  } else if (m_music.id >= 0) {
    StartMusic(guard, m_music.id, m_music.loop);  // leaves the queue only when it starts
  }
  // Starting music may have released the lock: the atmosphere channel is looked at anew.
  if (!m_AtmosChannel.used) {
    if (m_atmosphere.id >= 0) StartAtmosphere(guard, m_atmosphere.id);
  } else if (!fslSoundIsPlaying(m_AtmosChannel.sound)) {
    StopChannel(m_AtmosChannel, 0);
  } else {
    Fade(m_AtmosChannel, now, m_fSoundVolume);
  }
}

// --- Listener ---

void SoundSystemImpl::SetListenerPosition(float x, float y, float z) {
  Guard guard(*this);
  // With option 1 off the values are not kept either, so the listener has to be set again after
  // the option is switched on.
  if (m_option1 == 0) return;
  m_xListener[0][0] = x;
  m_xListener[0][1] = y;
  m_xListener[0][2] = z;
  fslSetListenerPosition(x, y, z);
}

void SoundSystemImpl::SetListenerVelocity(float x, float y, float z) {
  Guard guard(*this);
  if (m_option1 == 0) return;
  m_xListener[1][0] = x;
  m_xListener[1][1] = y;
  m_xListener[1][2] = z;
  fslSetListenerVelocity(x, y, z);
}

void SoundSystemImpl::SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY,
                                             float upZ) {
  Guard guard(*this);
  if (m_option1 == 0) return;
  const float values[2][3] = {{atX, atY, atZ}, {upX, upY, upZ}};
  // Six floats in one go fill two rows of the listener table: row 2 gets the at vector and row 3
  // the up vector, after position in row 0 and velocity in row 1.
  std::copy(&values[0][0], &values[0][0] + 6, &m_xListener[2][0]);
  fslSetListenerOrientation(atX, atY, atZ, upX, upY, upZ);
}
