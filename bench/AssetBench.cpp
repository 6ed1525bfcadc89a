// The asset registry's costs: reading and resolving a generated index of 10,000
// declarations, loading and unloading a group of 1,000, and the per-call costs of the
// lookups by name and of a sprite animation's frame lookup, which views and widgets make
// every frame. Prints its figures; nothing here is a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetSystem.h"
#include "render2d/SpriteData.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight afterwards. The paths main passes are relative and depend on the current directory
// it has set.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Name(const char* kind, int i) { return std::string(kind) + std::to_string(i); }

// 100 bitmaps, 6,000 images, 1,000 animations of four frames, 1,900 colours and 1,000
// cursors, declared in a shuffled order (references point forwards and backwards).
std::string IndexFile(std::vector<std::string>& graphics) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    lines.push_back("<Bitmap tag=\"" + Name("bmp", i) + "\">Art/" + Name("b", i) + ".png</Bitmap>");
  }
  for (int i = 0; i < 6000; ++i) {
    // Image i takes its pixels from bitmap i % 100, so 60 images share one bitmap: img7, img107
    // and img207 all name bmp7.
    lines.push_back("<BitmapImage tag=\"" + Name("img", i) + "\" bitmap=\"" + Name("bmp", i % 100) +
                    "\" x=\"" + std::to_string(i % 64) + "\" width=\"16\" height=\"16\"/>");
    // The caller's list gains 8,000 names: the images here, then the animations and the cursors.
    // Bitmaps and colours stay out, because main later asks for these names as GraphicAsset.
    graphics.push_back(Name("img", i));
  }
  for (int i = 0; i < 1000; ++i) {
    std::string frames;
    for (int f = 0; f < 4; ++f) {
      // Consecutive animations take consecutive images: anim2 uses img8 to img11. The last one
      // ends at img3999, so the remainder by 6000 never wraps with these counts.
      frames += "<Frame image=\"" + Name("img", (i * 4 + f) % 6000) + "\" sequence=\"" +
                std::to_string(f) + "\" duration=\"100\"/>";
    }
    lines.push_back("<Animation tag=\"" + Name("anim", i) + "\" frames=\"4\">" + frames +
                    "</Animation>");
    graphics.push_back(Name("anim", i));
  }
  for (int i = 0; i < 1900; ++i) {
    lines.push_back("<Color tag=\"" + Name("col", i) + "\" red=\"" + std::to_string(i % 256) +
                    "\"/>");
  }
  for (int i = 0; i < 1000; ++i) {
    lines.push_back("<Cursor tag=\"" + Name("cur", i) + "\" image=\"" + Name("img", i) +
                    "\" hotx=\"1\" hoty=\"1\"/>");
    graphics.push_back(Name("cur", i));
  }
  // The fixed seed gives the same order on each run with the same standard library, which keeps
  // the read and resolve figures comparable. Only the declarations move; the names in graphics
  // keep their order.
  std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
  // The group's declaration is added after the shuffle, so it stands ahead of the other lines.
  std::string text = "<Assets>\n<Group tag=\"Bench\"/>\n";
  for (const std::string& line : lines) text += line + "\n";
  return text + "</Assets>\n";
}

// Makes 500 images and 500 colours. The images name bitmaps that only the index declares, and the
// gimg and gcol prefixes keep the tags apart from the index's own.
std::string GroupFile() {
  std::string text = "<Assets>\n";
  for (int i = 0; i < 500; ++i) {
    text += "<BitmapImage tag=\"" + Name("gimg", i) + "\" bitmap=\"" + Name("bmp", i % 100) +
            "\" width=\"8\" height=\"8\"/>\n";
    text += "<Color tag=\"" + Name("gcol", i) + "\" blue=\"9\"/>\n";
  }
  return text + "</Assets>\n";
}

// One pair of clock readings encloses the whole loop, so the clock's own cost is spread over the
// calls; the loop and the body's index arithmetic are counted in the figure. calls must be above
// zero, as it is the divisor.
template <class Body>
double NanosecondsPerCall(int calls, Body body) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < calls; ++i) body(i);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

}  // namespace

int main() {
  // An empty sink drops the debug text, so printing it does not weigh on the timings.
  xSetDebugOutputSink([](const std::string&) {});
  // The random number gives each run a folder of its own, which is removed whole at the end.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("asset-bench-" + std::to_string(std::random_device{}()));
  // This makes the parent Assets folder too, which must exist before Write opens files in it.
  std::filesystem::create_directories(root / "Assets" / "Sprites");
  std::filesystem::current_path(root);
  cArchiveSystem::Shutdown();

  std::vector<std::string> graphics;
  Write("Assets/Bench.xml", GroupFile());
  Write("Assets/Index.xml", IndexFile(graphics));
  AssetSystem* assets = AssetSystem::GetInstance();

  Clock::time_point start = Clock::now();
  const bool added = assets->AddAssetFile(cString(u"Assets/Index.xml"));
  const double addMs = Milliseconds(Clock::now() - start);
  start = Clock::now();
  assets->ResolveAll();
  const double resolveMs = Milliseconds(Clock::now() - start);

  start = Clock::now();
  const bool loaded = assets->LoadAssetGroup(cString(u"Bench"));
  const double groupLoadMs = Milliseconds(Clock::now() - start);
  start = Clock::now();
  assets->UnloadAssetGroup(cString(u"Bench"));
  const double groupUnloadMs = Milliseconds(Clock::now() - start);
  // Loaded again, untimed, because the gcol names looked up below are declared in the group's
  // file.
  assets->LoadAssetGroup(cString(u"Bench"));

  std::vector<cString> names;
  // The strings are built ahead so that the timed loops measure look-ups and not conversions.
  for (const std::string& name : graphics) names.push_back(cString(name.c_str()));
  std::vector<cString> groupNames;
  for (int i = 0; i < 500; ++i) groupNames.push_back(cString(Name("gcol", i).c_str()));
  const int calls = 1000000;
  const size_t count = names.size();
  // Adding up the hits uses each result, so the compiler cannot drop the look-ups. If all three
  // loops find everything, the printed total is 3,000,000.
  size_t found = 0;
  // A million calls over 8,000 names ask for each name 125 times, in the order of the list.
  const double findNs = NanosecondsPerCall(
      calls, [&](int i) { found += assets->FindAsset(names[size_t(i) % count]) != nullptr; });
  const double findGroupNs = NanosecondsPerCall(calls, [&](int i) {
    found += assets->FindAsset(groupNames[size_t(i) % groupNames.size()]) != nullptr;
  });
  const double typedNs = NanosecondsPerCall(calls, [&](int i) {
    found += assets->GetAsset<GraphicAsset>(names[size_t(i) % count]) != nullptr;
  });

  // This animation is built by hand and owes nothing to the registry. Its eight durations of 120
  // add up to 960, while the first argument of GetFrame runs from 0 to 999 and so also passes that
  // sum.
  SpriteAnimation walk;
  walk.SetDirections(8);
  walk.SetFrameSize(32, 32);
  walk.SetSpacing(32, 32);
  for (int f = 0; f < 8; ++f) {
    SpriteFrame frame;
    frame.index = f;
    frame.duration = 120;
    walk.AddFrame(frame);
  }
  int64_t checksum = 0;
  const double frameNs = NanosecondsPerCall(calls, [&](int i) {
    SpriteFrameInfo info;
    // The angle steps from 0 to 6.27, just short of two pi.
    info.angle = float(i % 628) * 0.01f;
    walk.GetFrame(i % 1000, info);
    checksum += info.sourceX + info.sourceY;
  });

  std::printf("asset_bench: index of 10000 declarations (%s), group of 1000 (%s)\n",
              added ? "read" : "FAILED", loaded ? "loaded" : "FAILED");
  std::printf("  read index file          %8.2f ms\n", addMs);
  std::printf("  resolve all              %8.2f ms\n", resolveMs);
  std::printf("  load group               %8.2f ms\n", groupLoadMs);
  std::printf("  unload group             %8.2f ms\n", groupUnloadMs);
  std::printf("  FindAsset (system table) %8.1f ns\n", findNs);
  std::printf("  FindAsset (group table)  %8.1f ns\n", findGroupNs);
  std::printf("  GetAsset<GraphicAsset>   %8.1f ns\n", typedNs);
  std::printf("  SpriteAnimation::GetFrame%8.1f ns\n", frameNs);
  std::printf("  (found %zu, checksum %lld)\n", found, static_cast<long long>(checksum));

  xShutdownAssetSystem();
  // The process leaves the scratch folder before deleting it, since some platforms refuse to
  // remove a current directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(root);
  // The exit code depends on the index being read and the first group load; the count of found
  // names does not change it.
  return added && loaded ? 0 : 1;
}
