/*
 * Turns a wrapping 32-bit millisecond counter, read through a replaceable function pointer, into a
 * pausable game time: Start takes the first reading and Update adds clamped differences to the
 * total.
 */
#include "foundation/Timer.h"

#include <atomic>
#include <chrono>

namespace {

uint32_t MonotonicMilliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::atomic<cTimer::SystemTimeSource> g_source{&MonotonicMilliseconds};

}  // namespace

uint32_t cTimer::GetSystemTime() { return g_source.load()(); }

void cTimer::SetSystemTimeSource(SystemTimeSource source) {
  g_source.store(source ? source : &MonotonicMilliseconds);
}

void cTimer::Start() {
  m_paused.store(false, std::memory_order_relaxed);
  m_last = GetSystemTime();
  m_total.store(0, std::memory_order_relaxed);
}

uint32_t cTimer::Update() {
  const uint32_t now = GetSystemTime();
  if (!IsPaused() && now != m_last) {
    // Unsigned subtraction survives the counter's wrap: from 4294967290 to 4 it gives 10.
    int32_t step = static_cast<int32_t>(now - m_last);
    if (step > kMaxStep) {
      step = kMaxStep;
    }
    // Wraps like the 32-bit total it is.
    const uint32_t total = static_cast<uint32_t>(GetTime()) + static_cast<uint32_t>(step);
    m_total.store(static_cast<int32_t>(total), std::memory_order_relaxed);
  }
  // Moved on even while paused, so that Resume does not bring the paused time into the total.
  m_last = now;
  return now;
}

cTimer& xGetGameClock() {
  static cTimer clock;
  return clock;
}
