// What the first view of a large model costs the main thread: a model of a 40 MB file
// (about 520,000 vertices) loaded through zorn::models::load with the model cache empty
// (the file's read, its parse and check, and the vertex buffers of its batches on the
// device), and the parse and check alone on the file's bytes in memory. Prints the
// processor ms of the main thread (its own time, so other work on the machine counts
// little), the best and the median of ROUNDS (3) rounds. The model is written once into a
// scratch folder and kept.
//
//   model_load_bench

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/ModelBenchSupport.h"
#include "compat/files/Files.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"
#include "zorn/skeletal_model.h"
#include "zorn/skeletal_model_backend.h"

namespace {

constexpr uint64_t kFileBytes = uint64_t(40) << 20;

double ThreadMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The best and the median of the rounds' processor ms.
void Report(const char* what, int rounds, const std::function<bool()>& work) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const double start = ThreadMs();
    if (!work()) {
      std::fprintf(stderr, "%s failed\n", what);
      std::exit(1);
    }
    times.push_back(ThreadMs() - start);
  }
  std::sort(times.begin(), times.end());
  std::printf("model_load_bench %s: %.1f ms of the main thread (median %.1f)\n", what,
              times.front(), times[times.size() / 2]);
}

}  // namespace

int main() {
  const char* asked = std::getenv("ROUNDS");
  const int rounds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 3;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "vantrell_model_load_bench";
  const std::filesystem::path file = root / "Assets/Model3D/Heavy_smf/models/Heavy.smf";
  std::error_code error;
  if ((!std::filesystem::exists(file, error) &&
       (!bench::WriteSharedEffects(root) ||
        !bench::WriteModel(root, bench::LargeModel("Heavy", kFileBytes, false)))) ||
      !plat::SetCurrentDirectory(root.string())) {
    std::fprintf(stderr, "no data folder\n");
    return 1;
  }
  cArchiveSystem::Shutdown();
  xSetDebugOutputSink([](const std::string&) {});

  bench::ModelStage stage;
  if (!stage.Open("model load bench")) return 1;

  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  int vertices = 0;
  Report("parse and check of the file's bytes", rounds, [&] {
    zorn::detail::skeletal_model::byte_array data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    zorn::detail::skeletal_model::backend_t backend(data, int32_t(bytes.size()));
    vertices = 0;
    for (int m = 0; m < backend.mesh_count(); ++m) vertices += backend.mesh(m).vertex_count();
    return backend.is_valid();
  });
  Report("first view (read, parse, check, vertex buffers)", rounds, [] {
    zorn::models::clear_model_cache();
    return bool(zorn::models::load(u"Heavy_smf"));
  });
  std::printf("model_load_bench %d vertices in a %.1f MB file\n", vertices,
              double(bytes.size()) / double(1 << 20));
  return 0;
}
