// The seed replay: a fuzz target linked with this file in place of libFuzzer runs once
// over the inputs it is given, as libFuzzer's -runs=0 does: LLVMFuzzerInitialize when the
// target defines it, an empty input, then every file named, and every regular file of every
// folder named (in name order). Each input is handed over in a buffer of its own exact
// size, so a read past its end is caught by the address sanitizer. The sanitizer
// configuration runs each target over its committed seeds this way (the tests
// FuzzSeeds.<Name>), without a build of its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// A fault ends the process through the sanitizers; what the target returns only tells
// libFuzzer whether to keep the input.
void RunOne(const std::vector<uint8_t>& bytes) {
  // Never a null pointer, as with libFuzzer, and the buffer ends where the input does.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

bool RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: can not read %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  RunOne(bytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  RunOne({});
  bool ok = true;
  size_t inputs = 1;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      ok = RunFile(path) && ok;
      ++inputs;
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    if (error) {
      std::fprintf(stderr, "replay: can not list %s\n", path.c_str());
      ok = false;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      ok = RunFile(file) && ok;
      ++inputs;
    }
  }
  std::printf("replay: %zu inputs run%s\n", inputs, ok ? "" : ", some failed");
  return ok ? 0 : 1;
}
