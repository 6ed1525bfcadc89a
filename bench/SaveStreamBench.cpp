// 64 MB written through a save game's stream as a script's WriteAttrib writes it: first as
// texts of 1 MB (a 32-bit length and the bytes), then as 4-byte integers; then the same
// bytes straight into a bit stream, without the text conversion. Prints the MB/s of each,
// the best of three rounds. Nothing is stored on disk. Prints its figures; nothing here is
// a test.
#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/BitStream.h"
#include "foundation/String.h"
#include "game/SaveGame.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMegabytes = 64;

double MegabytesPerSecond(double megabytes, Clock::duration elapsed) {
  return megabytes / std::chrono::duration<double>(elapsed).count();
}

}  // namespace

int main() {
  const cString text(std::string(1 << 20, 'x').c_str());
  double best = 0.0;
  for (int round = 0; round < 3; ++round) {
    SaveGame save(cString(u"bench"), 1);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMegabytes; ++i) save.WriteString(text);
    const double rate = MegabytesPerSecond(kMegabytes, Clock::now() - start);
    if (rate > best) best = rate;
  }
  std::printf("save stream, 64 texts of 1 MB: %.1f MB/s\n", best);

  best = 0.0;
  for (int round = 0; round < 3; ++round) {
    SaveGame save(cString(u"bench"), 1);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMegabytes * (1 << 18); ++i) save.WriteInt(i);
    const double rate = MegabytesPerSecond(kMegabytes, Clock::now() - start);
    if (rate > best) best = rate;
  }
  std::printf("save stream, 16M integers of 4 bytes: %.1f MB/s\n", best);

  const std::string block(1 << 20, 'x');
  best = 0.0;
  for (int round = 0; round < 3; ++round) {
    cBitStream stream;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMegabytes; ++i) stream.WriteBytes(block.data(), int(block.size()));
    const double rate = MegabytesPerSecond(kMegabytes, Clock::now() - start);
    if (rate > best) best = rate;
  }
  std::printf("bit stream, 64 writes of 1 MB: %.1f MB/s\n", best);
  return 0;
}
