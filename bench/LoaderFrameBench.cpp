// What the main thread's frames cost while the loading screen's worker loads a large model
// (a background load's AddModel): the worker loads a model of a 40 MB file (about 520,000
// vertices) into an empty model cache, and the main thread meanwhile makes, each frame, a
// view of a small model the cache holds already (what a world screen's script does when it
// adds a model view). Prints the wall ms of the worker's load, the frames made meanwhile,
// and their median and longest wall ms, the best and the median over ROUNDS (3) rounds:
// a frame that waits for a lock held through the worker's read lasts as long as the read.
// The models are written once into a scratch folder and kept.
//
//   loader_frame_bench

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/ModelBenchSupport.h"
#include "compat/files/Files.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "zorn/models.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct Round {
  double load = 0.0;
  int frames = 0;
  double median = 0.0;
  double longest = 0.0;
};

Round RunRound() {
  zorn::models::clear_model_cache();
  if (!zorn::models::load(u"Light_smf")) {
    std::fprintf(stderr, "the small model did not load\n");
    std::exit(1);
  }
  Round round;
  std::atomic<bool> done{false};
  const Clock::time_point start = Clock::now();
  std::thread worker([&] {
    if (!zorn::models::load(u"Heavy_smf")) std::fprintf(stderr, "the large model did not load\n");
    round.load = Ms(Clock::now() - start);
    done = true;
  });
  std::vector<double> frames;
  while (!done) {
    const Clock::time_point frame = Clock::now();
    if (!zorn::models::load(u"Light_smf")) std::fprintf(stderr, "a view was not made\n");
    frames.push_back(Ms(Clock::now() - frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  std::sort(frames.begin(), frames.end());
  round.frames = int(frames.size());
  round.median = frames.empty() ? 0.0 : frames[frames.size() / 2];
  round.longest = frames.empty() ? 0.0 : frames.back();
  return round;
}

}  // namespace

int main() {
  const char* asked = std::getenv("ROUNDS");
  const int rounds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 3;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "vantrell_loader_frame_bench";
  const std::filesystem::path heavy = root / "Assets/Model3D/Heavy_smf/models/Heavy.smf";
  const std::filesystem::path light = root / "Assets/Model3D/Light_smf/models/Light.smf";
  std::error_code error;
  if ((!std::filesystem::exists(heavy, error) || !std::filesystem::exists(light, error)) &&
      (!bench::WriteSharedEffects(root) ||
       !bench::WriteModel(root, bench::LargeModel("Heavy", uint64_t(40) << 20, false)) ||
       !bench::WriteModel(root, bench::LargeModel("Light", uint64_t(64) << 10, false)))) {
    std::fprintf(stderr, "no data folder\n");
    return 1;
  }
  if (!plat::SetCurrentDirectory(root.string())) return 1;
  cArchiveSystem::Shutdown();
  cArchiveSystem::GetInstance();
  xSetDebugOutputSink([](const std::string&) {});

  bench::ModelStage stage;
  if (!stage.Open("loader frame bench")) return 1;

  std::vector<Round> results;
  for (int i = 0; i < rounds; ++i) results.push_back(RunRound());
  std::sort(results.begin(), results.end(),
            [](const Round& a, const Round& b) { return a.longest < b.longest; });
  for (const Round* round : {&results.front(), &results[results.size() / 2]}) {
    std::printf(
        "loader_frame_bench %s: the worker's load of a 40 MB model %.0f ms; %d frames "
        "meanwhile, median %.2f ms, longest %.1f ms\n",
        round == &results.front() ? "best" : "median", round->load, round->frames, round->median,
        round->longest);
  }

  return 0;
}
