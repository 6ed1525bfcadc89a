// Arbitrary bytes read as a polysprite file, whose pages may name two registered bitmap
// assets; the data that comes out is evaluated for every animation at angles all round
// (and a few no angle should be) and at times on both sides of each direction's length,
// so every value a file can hold reaches the evaluation's arithmetic.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/PolyspriteLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("polysprite-file-fuzz", "Assets/Polysprites");
  for (const char* tag : {"Page", "DemoAtlas"}) {
    AssetBitmap* bitmap = new AssetBitmap();
    bitmap->Init(cString(tag), cString(u"Assets/Bitmaps/page.png"), false);
    AssetSystem::GetInstance()->AddAsset(bitmap);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteScratchFile("Assets/Polysprites/fuzz.xml", data, size);
  boost::shared_ptr<polysprite::animation_data> loaded;
  if (xLoadPolyspriteFile(xMakePolyspritePath(cString(u"fuzz")), loaded) != 0) {
    if (loaded) __builtin_trap();
    return 0;
  }
  const float angles[] = {
      0.0f,   1.0f,   3.1415927f, 6.2831855f,    -2.5f,
      100.0f, -1e30f, 1e30f,      std::nanf(""), std::numeric_limits<float>::infinity()};
  for (const polysprite::animation& animation : loaded->animations) {
    size_t groups = 0;
    for (const polysprite::direction& direction : animation.directions)
      groups = std::max(groups, direction.frame_groups.size());
    polysprite::evaluation result;
    for (const polysprite::direction& direction : animation.directions) {
      const uint32_t length = direction.length;
      const uint32_t times[][2] = {{0, 16},
                                   {length, length + 1},
                                   {length + 1, length + 50},
                                   {length / 2, length * 3},
                                   {0xFFFFFFF0u, 5}};
      for (float angle : angles) {
        for (const auto& t : times) {
          loaded->Evaluate(result, animation.name, angle, t[0], t[1]);
          // One frame at most per group, each cut from a page of the file.
          if (result.frames.size() > groups) __builtin_trap();
          for (const polysprite::frame& frame : result.frames) {
            const bool ofFile = std::any_of(loaded->pages.begin(), loaded->pages.end(),
                                            [&frame](const KeptAsset<AssetBitmap>& page) {
                                              return page.GetName() == frame.page.GetName() &&
                                                     page.Get() == frame.page.Get();
                                            });
            if (!ofFile) __builtin_trap();
          }
        }
      }
    }
  }
  return 0;
}
