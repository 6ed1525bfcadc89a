// The conversation screen's registered offsets with many portrait names: ms to register n
// distinct names into the empty store and to look each of them up, then the same for 4n
// more names (the store then holds 5n), with the ratio of the two (about 4 where each
// registration and look-up costs the same whatever the store holds), and ms per block of
// 2,000 registrations, the first block beside the last.
//
//   conversation_offsets_bench          the figures; N (10000) sets n

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/String.h"
#include "menus/ConversationMenu.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::vector<cString> Names(const char* prefix, int count) {
  std::vector<cString> names;
  names.reserve(size_t(count));
  for (int i = 0; i < count; ++i)
    names.emplace_back((std::string(prefix) + "_portrait_" + std::to_string(i)).c_str());
  return names;
}

struct Figures {
  double registerMs = 0.0, lookUpMs = 0.0, firstBlockMs = 0.0, lastBlockMs = 0.0;
  int64_t sum = 0;  // of the offsets read back, so that nothing is left out
};

Figures Run(const std::vector<cString>& names) {
  constexpr size_t kBlock = 2000;
  Figures f;
  const Clock::time_point t0 = Clock::now();
  Clock::time_point block = t0;
  for (size_t i = 0; i < names.size(); ++i) {
    RegisterConversationOffset(names[i], int(i % 100), -int(i % 50));
    if ((i + 1) % kBlock == 0 || i + 1 == names.size()) {
      const Clock::time_point now = Clock::now();
      if (i < kBlock) f.firstBlockMs = Milliseconds(now - block);
      f.lastBlockMs = Milliseconds(now - block);
      block = now;
    }
  }
  const Clock::time_point t1 = Clock::now();
  for (const cString& name : names) {
    int16_t x = 0;
    int16_t y = 0;
    GetConversationOffset(name, x, y);
    f.sum += x + y;
  }
  const Clock::time_point t2 = Clock::now();
  f.registerMs = Milliseconds(t1 - t0);
  f.lookUpMs = Milliseconds(t2 - t1);
  return f;
}

}  // namespace

int main() {
  const char* given = std::getenv("N");
  const int n = given && std::atoi(given) > 0 ? std::atoi(given) : 10000;
  const Figures one = Run(Names("a", n));
  const Figures four = Run(Names("b", 4 * n));
  std::printf(
      "conversation offsets: register %d names %.1f ms, then %d more %.1f ms (%.1f times)\n", n,
      one.registerMs, 4 * n, four.registerMs, four.registerMs / one.registerMs);
  std::printf(
      "conversation offsets: look up %d names %.1f ms, then %d names %.1f ms (%.1f times)\n", n,
      one.lookUpMs, 4 * n, four.lookUpMs, four.lookUpMs / one.lookUpMs);
  std::printf(
      "conversation offsets: blocks of 2000 registrations: the first %.2f ms, the last of %d "
      "names %.2f ms (%.1f times)\n",
      one.firstBlockMs, 5 * n, four.lastBlockMs, four.lastBlockMs / one.firstBlockMs);
  std::printf("conversation offsets: checksum %lld\n", static_cast<long long>(one.sum + four.sum));
  return 0;
}
