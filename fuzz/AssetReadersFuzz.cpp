// Arbitrary bytes read as an asset index file, as an asset group file and as a sprite
// file, through the registry's own entry points: every declaration is registered,
// resolved, preloaded, looked up and drawn on the null device; the declared groups are
// loaded and unloaded, names are removed, and what was looked up for keeps is drawn again
// after each change, so that links to assets that have gone (and come back) and link
// cycles are reached. Two user functions stand in for scripts: one draws another asset
// from inside a draw, one unloads the group while it draws. The sprite's animations
// answer frames for a spread of times and angles.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzScratch.h"
#include "render2d/AssetAnimation.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "render2d/SpriteData.h"
#include "render2d/SpriteDrawInfo.h"
#include "zorn/BitmapCache.h"
#include "zorn/PlatformFacts.h"

namespace {

class Screen : public OrinPlatformFacts {
 public:
  Screen() {
    m_width = m_virtualWidth = 320;
    m_height = m_virtualHeight = 240;
  }
};

// Made once and kept for the process's life.
Screen* g_screen = nullptr;

using Kept = std::vector<std::shared_ptr<Asset>>;

// Every asset of the table, by strong reference.
void Keep(const AssetTable& table, Kept& kept) {
  for (const AssetTable::Entry& entry : table.GetEntries()) kept.push_back(entry.second);
}

void Draw(Asset& asset) {
  if (!asset.IsGraphic()) return;
  auto& graphic = static_cast<GraphicAsset&>(asset);
  graphic.GetRect();
  SpriteDrawInfo info;
  info.SetDestRectF(4, 4, 16, 16);
  graphic.Draw(info);
  if (auto* animation = dynamic_cast<AssetAnimation*>(&asset)) animation->GetCurrentFrame();
}

void DrawAll(const Kept& kept) {
  for (const std::shared_ptr<Asset>& asset : kept) Draw(*asset);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("asset-readers-fuzz", "Assets/Sprites");
  fuzz::InstallNullDevice(320, 240);
  g_screen = new Screen();
  xPublishPlatformFacts(g_screen);
  if (!xGetSpriteBatcher()->CreateDeviceObjects()) __builtin_trap();
  xGetSpriteBatcher()->BeginFrame();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteScratchFile("Assets/Fuzz.xml", data, size);
  fuzz::WriteScratchFile("Assets/FuzzGroup.xml", data, size);
  fuzz::WriteScratchFile("Assets/Sprites/Fuzz.xml", data, size);
  // Every run starts with no image loaded and no failure remembered: a name may now
  // name the input's own file.
  BitmapCache::GetInstance()->Clear();

  xResetAssetSystem();
  AssetSystem* assets = AssetSystem::GetInstance();
  // A script's drawing function that draws the asset of its data's name ("u<data>"), and
  // one that unloads the group from inside the draw.
  assets->AddUserFunction(cString(u"draw"), [](int32_t value, xUSERASSETCONTEXT*) {
    static int depth = 0;
    if (depth > 4) return;
    ++depth;
    const std::string name = "u" + std::to_string(value);
    if (const std::shared_ptr<Asset> asset =
            AssetSystem::GetInstance()->FindAssetRef(cString(name.c_str()))) {
      Draw(*asset);
    }
    --depth;
  });
  assets->AddUserFunction(cString(u"unload"), [](int32_t, xUSERASSETCONTEXT*) {
    AssetSystem::GetInstance()->UnloadAssetGroup(cString(u"FuzzGroup"));
  });
  assets->AddAssetFile(cString(u"Assets/Fuzz.xml"));
  assets->ResolveAll();
  assets->PreloadAll();
  AssetGroup* group = new AssetGroup();
  group->SetName(cString(u"FuzzGroup"));
  assets->AddAssetGroup(group);
  Kept kept;
  Keep(assets->GetTable(), kept);
  for (const std::shared_ptr<Asset>& asset : kept) {
    // A registered asset is found by its hash and by its name.
    if (asset->GetTag() != -1 && (assets->FindAssetByHash(asset->GetTag()) != asset.get() ||
                                  assets->FindAsset(asset->GetName()) != asset.get())) {
      __builtin_trap();
    }
  }
  DrawAll(kept);

  // The group's assets link to the system table's and to each other.
  group->Load();
  Keep(group->GetTable(), kept);
  DrawAll(kept);
  // Every other name of the system table removed: links to them find the group's asset of
  // the name, or nothing.
  for (size_t i = 0; i < kept.size(); i += 2) assets->RemoveAsset(kept[i]->GetName());
  DrawAll(kept);
  group->Flush();
  group->Unload();
  DrawAll(kept);
  assets->LoadAssetGroup(cString(u"FuzzGroup"));
  DrawAll(kept);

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
  // Assets looked up for keeps outlive the registry they came from.
  xResetAssetSystem();
  DrawAll(kept);
  kept.clear();
  xShutdownAssetSystem();
  return 0;
}
