#pragma once
// SoundSystemImpl: the working object of the sound system over the audio library layer:
// the table of registered sounds with their buffers and the memory budget, the 32
// effect channels, the music channel (streamed Ogg Vorbis), the atmosphere channel
// (a looping sound in a buffer), their fades and queues, the listener and the volumes.
// Times are the game clock's milliseconds.
//
// The main thread plays, updates and tunes; the loading screen's worker registers and
// loads the sounds of the assets it reads, meanwhile. One lock guards the whole object,
// and every operation takes it; none holds it through a file's look-up, read or decode:
// a load looks at its file and reads its first part with the lock released, and takes
// what it read into the table only if its slot still holds the same sound and nothing
// loaded it meanwhile (two threads loading one sound at once each read it, and the first
// to finish keeps its buffer). Buffers and voices let go of are destroyed once the lock is
// released, since destroying a buffer being filled waits for the layer's decoding.
//
// Sounds other than music are held whole in library buffers, filled from their files while
// they play: a load reads the first part at once and the library's decoding thread the
// rest, so that starting a long sound costs a frame a few milliseconds. Cached and cache-locked
// sounds count against the memory budget with their files' lengths; a load that would pass
// it first unloads idle cached sounds, least recently used first, and goes on past it when
// none is left. A sound whose samples pass kMaxSoundBytes is refused (a file too long to
// hold fewer, unread), and one whose samples would take what the loaded sounds hold
// together past kMaxHeldSampleBytes is refused where its reading passes it. A sound being
// read is charged what it may hold (its allowance), raised a step at a time at the updates
// as it comes near it; once whole, what it holds.

#include <cstdint>
#include <mutex>
#include <vector>

#include "compat/freesl/FreeSL.h"
#include "foundation/String.h"

// What a sound's file was found to be, looked at without the table's lock.
struct SoundFileFacts {
  cString path;             // the registered name, resolved for the platform
  unsigned searchPath = 0;  // the search path's changes when it was looked at
  int64_t length = -1;      // xFindFileSize: -1 when there is none, 0 for an empty one
  bool Exists() const { return length >= 0; }
};

// One slot of the sound table.
struct SoundEntry {
  bool fLoaded = false;  // the data is in a library buffer
  bool fFree = true;     // the slot can be registered
  bool f3D = false;      // positional sound
  uint8_t iPriority = 0;
  int iPlaying = 0;  // channels playing the sound
  int iId = -1;
  int iSizeKB = 0;           // counted against the budget
  int64_t iSampleBytes = 0;  // what its buffer holds (may hold, while it is read), loaded
  int iLastUsed = 0;         // game time of the last load or play
  int iCacheMode = 0;        // 0 cached, 1 not cached, 2 cache-locked
  int iKind = 0;             // 0 music, 1 atmosphere, 2..5 once, 6 looping, 7 streamed music
  FSLbuffer buffer = 0;
  // Which registration the slot holds: a load that released the lock goes on only while
  // the slot still holds the sound it began with.
  unsigned iRegistration = 0;
  // The file its buffer is read from, as its load found it.
  SoundFileFacts file;
  // Its file was found and could not be loaded or streamed, with the search path and the
  // file's length as they were then: while both stay so it would be refused the same way,
  // so it is not read again (a try costs up to the library's bounds); a pack mounted or
  // the file replaced, it is.
  bool fFileFailed = false;
  unsigned iFailedSearchPath = 0;
  int64_t iFailedLength = 0;
};

// An effect channel, the music channel or the atmosphere channel.
struct SoundChannel {
  bool used = false;
  int idSound = -1;
  float volume = 0.0f;
  float pan = 0.0f;
  FSLsound sound = 0;
  bool fading = false;
  int fadeTime = 0;
  int fadeStart = 0;
};

// A play request.
struct SoundPlayParams {
  bool loop = false;
  float pan = 0.5f;
  float volume = 1.0f;
  int fadeTime = 0;
};

class SoundSystemImpl {
 public:
  static constexpr int kMaxChannels = 32;
  // The longest sound file held whole, and the most samples it may decode to (the
  // library's ceiling): about 25 minutes of 44.1 kHz stereo, far past any effect, voice
  // line or atmosphere a game plays; a longer piece is music, and streamed.
  static constexpr int64_t kMaxSoundBytes = int64_t(kFslMaxBufferBytes);
  // A sound file holds its headers beside its samples (a WAV file's chunks, an Ogg Vorbis
  // file's comment with a cover picture): the ceiling is the samples', and only a file
  // longer than it and this much, which cannot hold a sound within it, is refused unread.
  static constexpr int64_t kMaxSoundHeaderBytes = int64_t(16) << 20;
  static constexpr int64_t kMaxSoundFileBytes = kMaxSoundBytes + kMaxSoundHeaderBytes;
  // The most bytes of samples the loaded sounds hold together, whatever their cache mode:
  // 2 GiB, eight sounds at the ceiling, twenty ten-minute tracks of 44.1 kHz stereo (106 MB
  // each), a hundred and twenty-eight times the budget a game sets. Sounds used at one game
  // time cannot unload each other, and the budget lets a load go on past it, so this is
  // what keeps a pack whose sounds are all loaded at once (a group precached, a thousand
  // slots of long silence that deflates to nothing) within memory.
  static constexpr int64_t kMaxHeldSampleBytes = int64_t(2) << 30;
  // What a sound being read may hold beyond what it holds: its allowance is raised by this
  // much (23 s of 44.1 kHz stereo) at an update once it has reached it, so that the reading
  // stays ahead of what plays however slow the frames, while a thousand sounds read at
  // once reserve a few gigabytes at most of the total.
  static constexpr int64_t kAllowanceStep = int64_t(4) << 20;

  SoundSystemImpl() = default;
  ~SoundSystemImpl();
  SoundSystemImpl(const SoundSystemImpl&) = delete;
  SoundSystemImpl& operator=(const SoundSystemImpl&) = delete;

  bool Init(int maxSounds, int channels, int budgetKb);
  void Shutdown();
  void SetMaxSounds(int count);
  void SetMemoryBudget(int budgetKb);
  int GetMemoryBudget() const;
  int GetOption(int option) const;
  void SetOption(int option, int value);
  void SetApplicationActive(bool active);
  bool IsApplicationActive() const;

  int RegisterSound(const cString& file, int kind, int priority, int cacheMode, bool positional);
  void UnregisterSound(int id);
  int FindSound(const cString& file) const;
  bool LoadSound(int id);
  bool UnloadSound(int id);
  int PlaySound(int id, const SoundPlayParams& params);
  void StopSound(int id, int fade);
  void StopSoundChannel(int channel, int fade);
  void StopAllChannels();
  void PauseChannel(int channel);
  void ResumeChannel(int channel);
  void SetChannelVolume(int channel, float volume);
  void SetChannelPan(int channel, float pan);
  float GetChannelVolume(int channel) const;
  float GetChannelPan(int channel) const;
  void SetChannelPosition(int channel, float x, float y, float z);
  void SetChannelVelocity(int channel, float x, float y, float z);
  bool IsSoundPlaying(int id) const;
  int GetChannelOfSound(int id) const;
  void SetSoundVolume(float volume);
  float GetSoundVolume() const;
  void PauseAll();
  void ResumeAll();

  int PlayMusic(int id, int fade, bool loop);
  int PlayAtmosphere(int id, int fade, bool loop);
  void StopMusic(int fade);
  void StopAtmosphere(int fade);
  bool IsMusicPlaying() const;
  bool IsAtmospherePlaying() const;
  void SetMusicVolume(float volume);
  float GetMusicVolume() const;
  void Update();
  void SetListenerPosition(float x, float y, float z);
  void SetListenerVelocity(float x, float y, float z);
  void SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);

  // Library errors and warnings to the debug log.
  static void OnFreeSLError(const char* text, bool error);

  // --- What tests read ---
  bool IsInitialised() const;
  // Sounds whose buffers are still being filled from their files.
  int GetFillingCount() const;
  int GetMemoryUsed() const;
  // The bytes of samples the loaded sounds' buffers hold.
  int64_t GetSampleBytesHeld() const;
  int GetMaxSounds() const;
  int GetQueuedMusic() const;
  int GetQueuedAtmosphere() const;
  // These hand out the object's own records: for a test with no other thread at work.
  // The slot, or null outside the table.
  const SoundEntry* GetEntry(int id) const;
  const cString& GetSoundName(int id) const;
  // The effect channel, or null outside the table; the music and atmosphere channels.
  const SoundChannel* GetChannel(int channel) const;
  const SoundChannel& GetMusicChannel() const { return m_MusicChannel; }
  const SoundChannel& GetAtmosphereChannel() const { return m_AtmosChannel; }

 private:
  // The object's lock, held through one operation (see the class's comment).
  class Guard;
  friend class Guard;
  // The operations that others call inside the object, the lock held.
  void SetMaxSoundsLocked(int count);
  bool LoadSoundLocked(Guard& guard, int id);
  bool UnloadSoundLocked(int id);
  int PlaySoundLocked(Guard& guard, int id, const SoundPlayParams& params);
  void StopSoundLocked(int id, int fade);
  void SetChannelVolumeLocked(int channel, float volume);
  void SetChannelPanLocked(int channel, float pan);
  int PlayMusicLocked(Guard& guard, int id, int fade, bool loop);
  int PlayAtmosphereLocked(Guard& guard, int id, int fade, bool loop);
  void StopMusicLocked(int fade);
  void StopAtmosphereLocked(int fade);
  // The slot's entry while it still holds that registration, else null.
  SoundEntry* SameSound(int id, unsigned registration);
  // A buffer or voice the table no longer holds: destroyed once the lock is released.
  void LetGoOfBuffer(FSLbuffer buffer) { m_letGoBuffers.push_back(buffer); }
  void LetGoOfVoice(FSLsound sound) { m_letGoSounds.push_back(sound); }

  bool IsSlot(int id) const { return id >= 0 && id < int(m_xSound.size()); }
  bool IsEffectChannel(int channel) const {
    return channel >= 0 && channel < int(m_xChannels.size());
  }
  void StopChannel(SoundChannel& channel, int fade);
  // Stops at once the music, atmosphere and effect channels that play that sound.
  void StopEveryChannelOf(int id);
  // A request waiting for the music or atmosphere channel. It is tried at every update
  // while the channel is free and leaves the queue when it starts; a new request or a
  // stop with a fade replaces or empties the queue.
  struct QueuedRequest {
    int id = -1;
    bool loop = false;
  };
  // The steps for a busy music or atmosphere channel: true when the request is settled
  // (the sound plays there already, or it waits behind the fade), false when the
  // channel is free for it.
  bool QueueBehind(SoundChannel& channel, void (SoundSystemImpl::*stop)(int), int id, int fade,
                   bool loop, QueuedRequest& queued);
  // A fading channel's gain at that time, over the volume given; stops the channel and
  // answers false when the fade is over.
  bool Fade(SoundChannel& channel, int now, float volume);
  // The loaded, idle, cached sound used longest ago, before `now` (the lowest slot among
  // equals), or -1.
  int OldestIdleCachedSound(int now) const;
  // The file of a registered name, looked at (without the lock).
  static SoundFileFacts LookAt(const cString& name);
  // Whether the sound's file failed before and would fail the same way now; records a
  // failure of the file found so.
  static bool FailsAgain(const SoundEntry& entry, const SoundFileFacts& file);
  static void RememberFailure(SoundEntry& entry, const SoundFileFacts& file);
  // A loaded sound whose buffer is being filled: once whole, what it holds is charged;
  // waiting at its allowance, it is given more within the ceiling and the total, or
  // refused (unloaded, and named) when there is none. False when it was refused.
  bool FollowFilling(int id);
  int StartMusic(Guard& guard, int id, bool loop);
  int StartAtmosphere(Guard& guard, int id);

  mutable std::mutex m_mutex;
  std::vector<FSLbuffer> m_letGoBuffers;
  std::vector<FSLsound> m_letGoSounds;
  unsigned m_iRegistrations = 0;
  bool m_fInitialised = false;
  int m_iMemoryBudget = 6000;
  int m_iMemoryUsed = 0;
  // KB of budgeted sounds being read now, with the lock released: a load at the same time
  // makes room for them too.
  int m_iMemoryReading = 0;
  // Loaded sounds' samples, with the allowances of those being read now.
  int64_t m_iSampleBytesHeld = 0;
  float m_fMusicVolume = 1.0f;
  float m_fSoundVolume = 1.0f;
  int m_iLastSound = 0;
  int m_iLastSoundTime = 0;
  int m_option0 = 1;
  int m_option1 = 0;
  std::vector<SoundChannel> m_xChannels;
  int m_iMaxSounds = 0;
  std::vector<SoundEntry> m_xSound;
  std::vector<cString> m_xSoundNames;
  std::vector<cString> m_xSoundTitles;
  std::vector<int> m_filling;  // loaded sounds whose buffers are being filled
  SoundChannel m_MusicChannel;
  QueuedRequest m_music;  // m_iQueuedMusic, m_fQueuedMusicLoop
  SoundChannel m_AtmosChannel;
  QueuedRequest m_atmosphere;  // m_iQueuedAtmos, m_fQueuedAtmosLoop
  float m_xListener[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  // The platform's active flag: while it is off, play requests are refused.
  bool m_fApplicationActive = true;
  // A full table is told with the first sound it refuses, for the system's life: a script
  // that declares sounds again and again would otherwise write a report each time. The
  // sounds refused after it are counted, and their count is told at shutdown.
  bool m_fFullTableTold = false;
  int64_t m_iRefusedAfterTold = 0;
};
