// Arbitrary bytes read as an asset index file, as an asset group file and as a sprite
// file, through the registry's own entry points: every declaration is registered,
// resolved, preloaded and looked up, the declared groups are loaded and unloaded, and the
// sprite's animations answer frames for a spread of times and angles.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "render2d/AssetAnimation.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetSystem.h"
#include "render2d/SpriteData.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("asset-readers-fuzz", "Assets/Sprites");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile("Assets/Fuzz.xml", data, size);
  WriteFile("Assets/FuzzGroup.xml", data, size);
  WriteFile("Assets/Sprites/Fuzz.xml", data, size);

  xResetAssetSystem();
  AssetSystem* assets = AssetSystem::GetInstance();
  assets->AddAssetFile(cString(u"Assets/Fuzz.xml"));
  assets->ResolveAll();
  assets->PreloadAll();
  AssetGroup* group = new AssetGroup();
  group->SetName(cString(u"FuzzGroup"));
  assets->AddAssetGroup(group);
  for (const AssetTable::Entry& entry : assets->GetTable().GetEntries()) {
    Asset* asset = entry.second;
    // A registered asset is found by its hash and by its name.
    if (asset->GetTag() != -1 && (assets->FindAssetByHash(asset->GetTag()) != asset ||
                                  assets->FindAsset(asset->GetName()) != asset)) {
      __builtin_trap();
    }
    if (auto* animation = dynamic_cast<AssetAnimation*>(asset)) {
      animation->GetCurrentFrame();
      animation->GetRect();
    }
    if (auto* graphic = dynamic_cast<GraphicAsset*>(asset)) graphic->GetRect();
  }
  group->Load();
  group->Flush();
  group->Unload();
  assets->LoadAssetGroup(cString(u"FuzzGroup"));

  SpriteData sprite(cString(u"Fuzz"));
  const char16_t* names[] = {u"walk", u"stand", u"a", u"run"};
  for (const char16_t* name : names) {
    if (const SpriteAnimation* animation = sprite.FindAnimation(cString(name))) {
      for (int32_t time : {-1, 0, 1, 99, 100, 1000, 2147483647}) {
        for (float angle : {0.0f, 0.7f, -3.0f, 100.0f}) {
          SpriteFrameInfo info;
          info.angle = angle;
          animation->GetFrame(time, info);
        }
      }
    }
  }
  xShutdownAssetSystem();
  return 0;
}
