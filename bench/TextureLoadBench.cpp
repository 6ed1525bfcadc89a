// What a large image's texture costs the thread that makes it, beside the reference
// framework's load of the same file: an 8192 x 4096 map picture made as the bitmap cache
// makes its textures (one level, the colour key of every picture that is no DDS), and a
// 2048 x 2048 model texture made as the model textures are (the whole chain of levels),
// each then drawn once on the device (which hands the pixels to OpenGL) and finished by a
// read-back. Prints, for each, the processor ms of the main thread (its own time, so other
// work on the machine counts little) and the wall ms, the best and the median of ROUNDS (3)
// rounds; then, when `love` (Debian's package, 11.4) is installed, the same files loaded
// by its love.graphics.newImage (decode and texture) in one run of it, with the ratio.
// The pictures are written once into a scratch folder and kept.
//
//   texture_load_bench

#include <stb_image_write.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchDevice.h"
#include "compat/d3dx9/D3DX9.h"

namespace {

using bench::ThreadMs;
using bench::WallMs;

// A picture with smooth bands of colour and a little grain in every pixel, as a painted
// map or a photograph has, written once and kept.
std::string WritePicture(const std::filesystem::path& path, int width, int height) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return path.string();
  std::filesystem::create_directories(path.parent_path(), error);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &rgba[size_t(y) * size_t(width) * 4];
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 29) - 4;
      row[x * 4 + 0] = uint8_t(std::clamp(x * 255 / width + grain, 0, 255));
      row[x * 4 + 1] = uint8_t(std::clamp(y * 255 / height + grain, 0, 255));
      row[x * 4 + 2] = uint8_t(std::clamp((x + y) / 64 % 2 * 96 + 64 + grain, 0, 255));
      row[x * 4 + 3] = 255;
    }
  }
  const std::string temporary = path.string() + ".part";
  if (!stbi_write_png(temporary.c_str(), width, height, 4, rgba.data(), width * 4)) return {};
  std::filesystem::rename(temporary, path, error);
  return error ? std::string() : path.string();
}

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Vertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Draws the texture as one small quad and waits for the device.
void DrawOnce(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer,
              IDirect3DTexture9* texture) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  device->BeginScene();
  device->SetFVF(kFvf);
  device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
  device->SetTexture(0, texture);
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  device->SetTexture(0, nullptr);
  device->EndScene();
  bench::FinishByReadBack(device);
}

struct Times {
  double bestCpu = 1e30, medianCpu = 0, bestWall = 1e30;
};

template <typename Make>
Times Measure(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer, int rounds, Make make) {
  std::vector<double> cpu;
  Times times;
  for (int round = 0; round < rounds; ++round) {
    const double wallStart = WallMs(), cpuStart = ThreadMs();
    IDirect3DTexture9* texture = make();
    if (texture == nullptr) {
      std::fprintf(stderr, "the texture was not made\n");
      std::exit(1);
    }
    DrawOnce(device, buffer, texture);
    cpu.push_back(ThreadMs() - cpuStart);
    times.bestWall = std::min(times.bestWall, WallMs() - wallStart);
    texture->Release();
  }
  std::sort(cpu.begin(), cpu.end());
  times.bestCpu = cpu.front();
  times.medianCpu = cpu[cpu.size() / 2];
  return times;
}

// The reference framework's newImage of each file, ROUNDS times; its process processor ms
// (best) per file, or empty when it does not run.
std::vector<double> LoveTimes(const std::filesystem::path& folder,
                              const std::vector<std::string>& files, int rounds) {
  const std::filesystem::path game = folder / "love";
  std::error_code error;
  std::filesystem::create_directories(game, error);
  std::ofstream(game / "conf.lua") << R"(function love.conf(t)
  t.window.width = 64; t.window.height = 64; t.window.vsync = 0
  t.modules.audio = false; t.modules.sound = false; t.modules.joystick = false
  t.modules.physics = false
end
)";
  std::ofstream(game / "main.lua") << R"(function love.load(args)
  local rounds = tonumber(os.getenv('ROUNDS') or '3')
  for _, path in ipairs(args) do
    local file = io.open(path, 'rb')
    local data = love.filesystem.newFileData(file:read('*a'), 'picture.png')
    file:close()
    local best = math.huge
    for round = 1, rounds do
      local start = os.clock()
      local image = love.graphics.newImage(data)
      best = math.min(best, os.clock() - start)
      image:release()
      collectgarbage()
    end
    io.stdout:write(string.format('%.1f\n', best * 1000))
  end
  io.stdout:flush()
  love.event.quit()
end
)";
  std::string command = "SDL_VIDEODRIVER=offscreen ROUNDS=" + std::to_string(rounds) + " love '" +
                        game.string() + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  command += " 2>/dev/null";
  std::vector<double> times;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    double ms = 0;
    while (std::fscanf(pipe, "%lf", &ms) == 1) times.push_back(ms);
    pclose(pipe);
  }
  if (times.size() != files.size()) times.clear();
  return times;
}

}  // namespace

int main() {
  const char* asked = std::getenv("ROUNDS");
  const int rounds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 3;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "vantrell_texture_load_bench";
  const std::string map = WritePicture(folder / "Map8192x4096.png", 8192, 4096);
  const std::string model = WritePicture(folder / "Texture2048.png", 2048, 2048);
  if (map.empty() || model.empty()) {
    std::fprintf(stderr, "could not write the pictures\n");
    return 1;
  }
  bench::BenchDevice bench;
  if (!bench.Open("texture load bench", false)) return 1;
  IDirect3DDevice9* device = bench.device;
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (FAILED(device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf,
                                        D3DPOOL_MANAGED, &buffer, nullptr)))
    return 1;
  void* vertices = nullptr;
  buffer->Lock(0, 0, &vertices, 0);
  const Vertex quad[4] = {{-0.5f, 0.5f, 0.5f, 0xFFFFFFFFu, 0, 0},
                          {0.5f, 0.5f, 0.5f, 0xFFFFFFFFu, 1, 0},
                          {-0.5f, -0.5f, 0.5f, 0xFFFFFFFFu, 0, 1},
                          {0.5f, -0.5f, 0.5f, 0xFFFFFFFFu, 1, 1}};
  std::memcpy(vertices, quad, sizeof(quad));
  buffer->Unlock();

  const std::vector<std::uint8_t> mapBytes = ReadWhole(map), modelBytes = ReadWhole(model);
  const Times mapTimes = Measure(device, buffer, rounds, [&] {
    IDirect3DTexture9* texture = nullptr;
    D3DXCreateTextureFromFileInMemoryEx(device, mapBytes.data(), UINT(mapBytes.size()),
                                        D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE,
                                        0xFFFF00FFu, nullptr, nullptr, &texture);
    return texture;
  });
  const Times modelTimes = Measure(device, buffer, rounds, [&] {
    IDirect3DTexture9* texture = nullptr;
    D3DXCreateTextureFromFileInMemory(device, modelBytes.data(), UINT(modelBytes.size()), &texture);
    return texture;
  });
  const std::vector<double> love = LoveTimes(folder, {map, model}, rounds);
  const struct {
    const char* what;
    const Times& times;
  } rows[] = {{"8192 x 4096 map picture, one level, colour key", mapTimes},
              {"2048 x 2048 model texture, every level", modelTimes}};
  for (std::size_t i = 0; i < 2; ++i) {
    std::printf("texture_load_bench %s: %.1f ms of the main thread (median %.1f), %.1f ms wall",
                rows[i].what, rows[i].times.bestCpu, rows[i].times.medianCpu,
                rows[i].times.bestWall);
    if (!love.empty())
      std::printf("; love 11.4 %.1f ms, ratio %.2f", love[i], rows[i].times.bestCpu / love[i]);
    std::printf("\n");
  }
  buffer->Release();
  return 0;
}
