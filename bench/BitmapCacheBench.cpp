// Pictures as large as the bitmap budget, drawn frame after frame through the engine's
// bitmap path (Bitmap::Draw in the frame's sprite batch, the bitmap cache with its default
// budget of 128 MB), at 1366x768 with no vertical sync: a picture of 8192 x 4096 (charged
// the whole budget) stretched over the screen alone, then the same picture under a
// one-line caption in the demo's body font (whose glyph page is a bitmap of its own), then
// three atlases of 4096 x 4096 drawn every frame. FRAMES (8) frames each, every one timed;
// a read-back of one pixel finishes each frame. Prints, for each scene, the images
// decoded (the cache's loads), ms of the first frame, the median ms of the frames after it
// and the longest of those.
//
// Then the same pictures loaded by a worker thread the way the background loader's jobs
// load them (Bitmap::Load, two frames between one and the next), while the main thread draws the
// loading screen's caption frame after frame, and once the worker is done, more of them while
// more than a frame's uploads of what it filled wait (as the loading screen stays for them),
// then FRAMES frames that draw what it loaded: the frames drawn during the load, the longest of
// them (ms, and ms of the main thread's own processor time in it), the megabytes of what the
// worker filled that the device had still to upload when the worker was done (each frame
// uploads a few of them) and the screen's frames after it, the images decoded again after the
// load, and ms of the first frame after it (and of the main thread's processor time in it).
//
//   bitmap_cache_bench   (the pictures are written once into a scratch folder and kept)

#include <stb_image_write.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/EngineScene.h"
#include "compat/d3d9/D3D9.h"
#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "render2d/Bitmap.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"

namespace {

// A picture of the size given with broad bands of colour (so its file stays small and
// its decoding costs what a real picture's does), written once and kept.
std::string WritePicture(const std::filesystem::path& path, int width, int height) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return path.string();
  std::filesystem::create_directories(path.parent_path(), error);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &rgba[size_t(y) * size_t(width) * 4];
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = uint8_t(x / 64 * 5);
      row[x * 4 + 1] = uint8_t(y / 64 * 7);
      row[x * 4 + 2] = 128;
      row[x * 4 + 3] = 255;
    }
  }
  const std::string temporary = path.string() + ".part";
  if (!stbi_write_png(temporary.c_str(), width, height, 4, rgba.data(), width * 4)) return {};
  std::filesystem::rename(temporary, path, error);
  return error ? std::string() : path.string();
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

struct Figures {
  int decodes = 0;
  double firstMs = 0;
  double medianMs = 0;
  double longestMs = 0;
};

// Draws the frames, each timed to its read-back, counting the cache's loads.
Figures Run(bench::EngineScene& scene, int frames, const std::function<void()>& draw) {
  BitmapCache::GetInstance()->Clear();
  cDebugOutputCapture capture;
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    const bench::Clock::time_point start = bench::Clock::now();
    scene.BeginFrame();
    draw();
    scene.EndFrame();
    scene.Finish();
    times.push_back(bench::Milliseconds(bench::Clock::now() - start));
  }
  Figures figures;
  figures.decodes = CountOf(capture.GetText(), "BitmapCache: added ");
  figures.firstMs = times.front();
  std::vector<double> rest(times.begin() + 1, times.end());
  if (!rest.empty()) {
    std::sort(rest.begin(), rest.end());
    figures.medianMs = rest[rest.size() / 2];
    figures.longestMs = rest.back();
  }
  return figures;
}

void Print(const char* scene, int frames, const Figures& figures) {
  std::printf(
      "bitmap_cache_bench %s frames=%d decodes=%d first=%.1fms ms/frame=%.1f "
      "longest=%.1fms\n",
      scene, frames, figures.decodes, figures.firstMs, figures.medianMs, figures.longestMs);
  std::fflush(stdout);
}

// The calling thread's processor time in ms: what the main thread pays.
double ThreadProcessorMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct LoadFigures {
  int framesDuring = 0;
  double longestMs = 0;
  double longestProcessorMs = 0;
  double leftMegabytes = 0;  // of the device's uploads, when the worker is done
  int framesUploading = 0;   // after the worker, while more than a frame's uploads wait
  int decodesAfter = 0;
  double firstAfterMs = 0;
  double firstAfterProcessorMs = 0;
};

// The worker loads the bitmaps while the main thread draws the caption (the loading screen,
// which has drawn twice before its worker starts); then the frames draw them.
LoadFigures RunLoad(bench::EngineScene& scene, int frames, const std::vector<Bitmap*>& bitmaps,
                    const std::function<void()>& caption, const std::function<void()>& draw) {
  BitmapCache::GetInstance()->Clear();
  cDebugOutputCapture capture;
  const auto frame = [&](const std::function<void()>& what) {
    scene.BeginFrame();
    what();
    scene.EndFrame();
    scene.Finish();
  };
  frame(caption);
  frame(caption);
  LoadFigures figures;
  std::atomic<bool> done(false);
  std::atomic<int> drawn(0);
  cThread worker([&] {
    for (Bitmap* bitmap : bitmaps) {
      bitmap->Load();
      // The batch's other jobs (a sprite file, a sound) take a frame or two.
      for (const int until = drawn + 2; drawn < until && !done;) cThread::Sleep(1);
    }
    done = true;
  });
  const auto screenFrame = [&] {
    const bench::Clock::time_point start = bench::Clock::now();
    const double processor = ThreadProcessorMs();
    frame(caption);
    const double ms = bench::Milliseconds(bench::Clock::now() - start);
    if (ms > figures.longestMs) {
      figures.longestMs = ms;
      figures.longestProcessorMs = ThreadProcessorMs() - processor;
    }
    ++figures.framesDuring;
  };
  while (!done) {
    screenFrame();
    ++drawn;
  }
  worker.Join();
  // As the loading screen does: it stays while more than a frame's uploads wait (for at
  // most OrinLoadingScreen::kUploadWaitMs).
  const auto waiting = [&] {
    const plat::d3d9::PendingUploads pending = plat::d3d9::GetPendingUploads(scene.device());
    return pending.budget > 0 && pending.bytes > pending.budget;
  };
  figures.leftMegabytes = double(plat::d3d9::GetPendingUploads(scene.device()).bytes) / 1048576.0;
  const bench::Clock::time_point joined = bench::Clock::now();
  while (waiting() && bench::Milliseconds(bench::Clock::now() - joined) < 2000) {
    screenFrame();
    ++figures.framesUploading;
  }
  const size_t loaded = capture.GetText().size();
  for (int i = 0; i < frames; ++i) {
    const bench::Clock::time_point start = bench::Clock::now();
    const double processor = ThreadProcessorMs();
    frame([&] {
      draw();
      caption();
    });
    if (i == 0) {
      figures.firstAfterMs = bench::Milliseconds(bench::Clock::now() - start);
      figures.firstAfterProcessorMs = ThreadProcessorMs() - processor;
    }
  }
  figures.decodesAfter = CountOf(capture.GetText().substr(loaded), "BitmapCache: added ");
  return figures;
}

void PrintLoad(const char* scene, const LoadFigures& figures) {
  std::printf(
      "bitmap_cache_bench loader: %s frames_during=%d longest=%.1fms longest_cpu=%.1fms "
      "uploads_left=%.0fMB frames_uploading=%d decodes_after=%d first_after=%.1fms "
      "first_after_cpu=%.1fms\n",
      scene, figures.framesDuring, figures.longestMs, figures.longestProcessorMs,
      figures.leftMegabytes, figures.framesUploading, figures.decodesAfter, figures.firstAfterMs,
      figures.firstAfterProcessorMs);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const int frames = std::max(2, bench::FramesFromEnvironment(8));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "vantrell_bitmap_cache_bench";
  const std::string picture = WritePicture(folder / "Picture8192x4096.png", 8192, 4096);
  const std::string atlas = WritePicture(folder / "Atlas4096.png", 4096, 4096);
  if (picture.empty() || atlas.empty()) {
    std::fprintf(stderr, "could not write the pictures\n");
    return 1;
  }
  std::vector<std::string> atlases;
  for (const char* name : {"AtlasA.png", "AtlasB.png", "AtlasC.png"}) {
    std::error_code error;
    const std::filesystem::path copy = folder / name;
    if (!std::filesystem::exists(copy, error)) std::filesystem::copy_file(atlas, copy, error);
    atlases.push_back(copy.string());
  }

  bench::EngineScene scene;
  if (!scene.Open("bitmap cache bench")) return 1;
  cOrinFontSystem* fonts = xGetFontSystem();
  if (!fonts->LoadFontFile(cString(u"English_eu/StartupFont.xml"))) {
    std::fprintf(stderr, "no demo font\n");
    return 1;
  }
  Bitmap whole(cString(picture.c_str()), false);
  SpriteDrawInfo screen;
  screen.SetDestRectF(0, 0, 1366, 768);
  const auto drawPicture = [&] { whole.Draw(screen); };
  const auto drawCaption = [&] {
    fonts->DrawText(0, cString(u"The harbour at dawn, from the lighthouse"), 40, 700);
    fonts->DrawBatchText();
  };
  Print("picture alone", frames, Run(scene, frames, drawPicture));
  Print("picture under a caption", frames, Run(scene, frames, [&] {
          drawPicture();
          drawCaption();
        }));

  std::vector<std::unique_ptr<Bitmap>> handles;
  for (const std::string& name : atlases)
    handles.push_back(std::make_unique<Bitmap>(cString(name.c_str()), false));
  const auto drawAtlases = [&] {
    SpriteDrawInfo tile;
    for (size_t i = 0; i < handles.size(); ++i) {
      tile.SetDestRectF(float(i * 455), 0, 455, 455);
      handles[i]->Draw(tile);
    }
  };
  Print("three 4096 x 4096 atlases", frames, Run(scene, frames, drawAtlases));

  PrintLoad("8192 x 4096 picture", RunLoad(scene, frames, {&whole}, drawCaption, drawPicture));
  std::vector<Bitmap*> loaded;
  for (const std::unique_ptr<Bitmap>& handle : handles) loaded.push_back(handle.get());
  PrintLoad("three 4096 x 4096 atlases", RunLoad(scene, frames, loaded, drawCaption, drawAtlases));
  handles.clear();
  fonts->UnloadAllFonts();
  return 0;
}
