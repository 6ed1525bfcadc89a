#pragma once
// cTimer: a millisecond game clock. The main loop advances the process-wide game
// clock (xGetGameClock) once per idle turn; animations, widgets, the event queue
// and scripts read its total. Each update adds the time since the last one, but at
// most 1000 ms, so a stall of any length moves the game by at most one second, and
// nothing while paused. The main thread starts, updates, pauses and resumes it; any
// thread may read it (the loading screen's worker stamps what it loads with the game time).

#include <atomic>
#include <cstdint>

class cTimer {
 public:
  // The platform millisecond counter: a monotonic clock, wrapping at 2^32.
  using SystemTimeSource = uint32_t (*)();

  cTimer() = default;
  cTimer(const cTimer&) = delete;
  cTimer& operator=(const cTimer&) = delete;

  // Not paused, last = the counter now, total = 0.
  void Start();
  // Adds min(now - last, 1000) unless paused; last = now in every case.
  // Returns the counter value.
  uint32_t Update();
  int32_t GetTime() const { return m_total.load(std::memory_order_relaxed); }
  float GetSeconds() const { return static_cast<float>(GetTime()) / 1000.0f; }
  void Pause() { m_paused.store(true, std::memory_order_relaxed); }
  void Resume() { m_paused.store(false, std::memory_order_relaxed); }
  bool IsPaused() const { return m_paused.load(std::memory_order_relaxed); }

  // The counter itself, not the game time.
  static uint32_t GetSystemTime();
  // Replaces the counter (tests); null restores the monotonic clock.
  static void SetSystemTimeSource(SystemTimeSource source);

  static constexpr int32_t kMaxStep = 1000;

 private:
  // The readings other threads take are whole values; `m_last` is the main thread's own.
  std::atomic<bool> m_paused{false};
  uint32_t m_last = 0;
  std::atomic<int32_t> m_total{0};
};

// The process-wide game clock.
cTimer& xGetGameClock();

// The milliseconds from one reading of the game clock to a later one, and the reading a
// duration after another, in the clock's own arithmetic (it wraps at 2^32): defined for
// any readings and durations (a script may pass any), exact within 2^31 ms.
inline int32_t xClockDifference(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
inline int32_t xClockAfter(int32_t reading, int32_t duration) {
  return static_cast<int32_t>(static_cast<uint32_t>(reading) + static_cast<uint32_t>(duration));
}
