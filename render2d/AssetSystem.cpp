/*
 * Keeps the registry of named assets and asset groups. Index files are read into a batch of assets
 * that enters the system table in one step, while groups join a list that is searched after that
 * table. A recursive mutex guards both, and lookups copy a strong reference before letting go of
 * it. User functions live in a map by tag, and a second index from tag to asset hash lets a
 * changed function re-resolve just the assets that name it. That index must follow the system
 * table on every add and remove.
 */
#include "render2d/AssetSystem.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "foundation/XMLFile.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetReaders.h"
#include "render2d/AudioAssets.h"
#include "zorn/PlatformFacts.h"

// A static inside the function is made on first use and belongs to no registry object, so the
// mutex can be held while the registry is destroyed and made again.
cMutex& AssetSystem::GetMutex() {
  static cMutex mutex;
  return mutex;
}

AssetSystem::AssetSystem() = default;

AssetSystem::~AssetSystem() {
  cMutexLock lock(GetMutex());
  // The list is emptied before the first group is deleted, so a lookup made during a group's
  // destruction finds no group and cannot reach one already deleted.
  std::vector<AssetGroup*> groups;
  groups.swap(m_groups);
  for (AssetGroup* group : groups) delete group;
  m_assets.Clear();
  m_userAssets.clear();
  m_userFunctions.clear();
}

std::shared_ptr<Asset> AssetSystem::FindAssetRef(const cString& name) const {
  if (name.IsEmpty()) return nullptr;
  const int32_t hash = xHashAssetName(name);
  // -1 is the hash of nameless assets, so it must not be looked up.
  if (hash == -1) return nullptr;
  cMutexLock lock(GetMutex());
  // The table returns a pointer into its own storage, which the next add or remove can move. The
  // reference is copied out while the lock is still held. If the system table holds the hash under
  // another name, the search goes on through the groups.
  if (const std::shared_ptr<Asset>* asset = m_assets.FindNamed(hash, name)) return *asset;
  for (AssetGroup* group : m_groups) {
    if (const std::shared_ptr<Asset>* asset = group->GetTable().FindNamed(hash, name)) {
      return *asset;
    }
  }
  return nullptr;
}

std::shared_ptr<Asset> AssetSystem::FindAssetRefByHash(int32_t hash) const {
  if (hash == -1) return nullptr;
  cMutexLock lock(GetMutex());
  if (const std::shared_ptr<Asset>* asset = m_assets.Find(hash)) return *asset;
  for (AssetGroup* group : m_groups) {
    if (const std::shared_ptr<Asset>* asset = group->GetTable().Find(hash)) return *asset;
  }
  return nullptr;
}

bool AssetSystem::AddAsset(Asset* asset, const cString& name) {
  // Needed here because AddAssets skips null entries without counting them as refused and would
  // report success.
  if (!asset) return false;
  return AddAssets({{asset, name}});
}

bool AssetSystem::AddAssets(const std::vector<std::pair<Asset*, cString>>& assets) {
  cMutexLock lock(GetMutex());
  const std::vector<Asset*> taken = m_assets.AddAll(assets);
  // Only accepted assets are visited, since the table has already deleted the refused ones and
  // their pointers in the input are dead.
  for (Asset* asset : taken) {
    if (const cString* userTag = asset->GetUserFunctionTag()) {
      m_userAssets.emplace(*userTag, asset->GetTag());
    }
  }
  size_t given = 0;
  // Tests the pointers against null without following them. With five assets given and one
  // refused, taken holds four, the result is false and the four stay registered.
  for (const auto& entry : assets) given += entry.first ? 1 : 0;
  return taken.size() == given;
}

void AssetSystem::RemoveAsset(const cString& name) {
  if (name.IsEmpty()) return;
  const int32_t hash = xHashAssetName(name);
  cMutexLock lock(GetMutex());
  // The tag index is cleaned before the asset leaves the table, because the callback tag is read
  // from the asset itself. Only the system table feeds this index, so assets held by groups need
  // no such step.
  if (const std::shared_ptr<Asset>* asset = m_assets.FindNamed(hash, name)) {
    if (const cString* userTag = (*asset)->GetUserFunctionTag()) {
      m_userAssets.erase(std::make_pair(*userTag, hash));
    }
  }
  if (m_assets.Remove(hash, name)) return;
  for (AssetGroup* group : m_groups) {
    if (group->RemoveAsset(name)) return;
  }
}

bool AssetSystem::AddAssetFile(const cString& file) {
  cXMLFile xml;
  if (!xml.SetFileName(file)) {
    xDebugTrace("Could not open XML file %s\n", file.ToUTF8().c_str());
    return false;
  }
  if (!xml.Load()) {
    xDebugTrace("Could not read XML file %s\n", file.ToUTF8().c_str());
    return false;
  }
  XMLElement* root = xml.FindElement(u"Assets");
  if (!root) return false;
  // The declarations are registered together, in one pass over the table: one at a time
  // each would cost a pass, and a large index as many.
  std::vector<std::pair<Asset*, cString>> parsed;
  // Groups are declared as soon as they are met, but assets wait in the batch. The batch holds
  // plain pointers, so each way out of this loop must hand it to AddAssets, which takes ownership;
  // the quit branch does so too.
  for (XMLElement* element = xml.GetFirstChild(root); element; element = xml.GetNextChild()) {
    if (xGetPlatformFacts()->IsQuitting()) {
      AddAssets(parsed);
      return false;
    }
    const char16_t* elementName = xml.GetName(element);
    if (elementName && std::u16string_view(elementName) == u"Group") {
      AssetGroup* group = new AssetGroup();
      xReadAssetGroupElement(xml, element, *group);
      AddAssetGroup(group);
    }
    cString name;
    if (Asset* asset = xCreateAssetFromElement(name, element, xml, elementName)) {
      parsed.emplace_back(asset, name);
    }
  }
  return AddAssets(parsed);
}

bool AssetSystem::ResolveAll() {
  cMutexLock lock(GetMutex());
  // The lock is held and the table is being walked, so Resolve must not add or remove system
  // assets: that would invalidate the iteration. Assets in group tables are not visited.
  for (const AssetTable::Entry& entry : m_assets.GetEntries()) entry.second->Resolve();
  return true;
}

void AssetSystem::PreloadAll() {
  // Strong references: another thread may unload or remove the assets meanwhile.
  std::vector<std::shared_ptr<Asset>> assets;
  {
    cMutexLock lock(GetMutex());
    for (const AssetTable::Entry& entry : m_assets.GetEntries()) assets.push_back(entry.second);
  }
  for (const std::shared_ptr<Asset>& asset : assets) asset->Preload();
}

AssetGroup* AssetSystem::FindAssetGroup(const cString& name) const {
  if (name.IsEmpty()) return nullptr;
  cMutexLock lock(GetMutex());
  for (AssetGroup* group : m_groups) {
    if (group->GetName() == name) return group;
  }
  return nullptr;
}

bool AssetSystem::LoadAssetGroup(const cString& name) {
  // The lock is released again before Load runs. The pointer stays good because groups leave the
  // list only when the registry is destroyed.
  AssetGroup* group = FindAssetGroup(name);
  return group ? group->Load() : false;
}

bool AssetSystem::UnloadAssetGroup(const cString& name) {
  AssetGroup* group = FindAssetGroup(name);
  return group ? group->Unload() : false;
}

void AssetSystem::AddAssetGroup(AssetGroup* group) {
  if (!group) return;
  cMutexLock lock(GetMutex());
  // Appending keeps declaration order, which decides who wins when two groups share a name or hold
  // the same hash. Duplicate names are not refused.
  m_groups.push_back(group);
}

int AssetSystem::GetAssetGroupCount() const {
  cMutexLock lock(GetMutex());
  return int(m_groups.size());
}

void AssetSystem::AddUserFunction(const cString& tag, const UserAssetFunction& function) {
  ASSERT(!tag.IsEmpty(), "Callback must have a tag");
  cMutexLock lock(GetMutex());
  // Stored before the assets are resolved, so that a resolving asset can already find the new
  // function. The lock spans both steps.
  m_userFunctions[tag] = function;
  ResolveUserAssets(tag);
}

UserAssetFunction AssetSystem::GetUserFunction(const cString& tag) const {
  if (tag.IsEmpty()) return UserAssetFunction();
  cMutexLock lock(GetMutex());
  const auto at = m_userFunctions.find(tag);
  return at != m_userFunctions.end() ? at->second : UserAssetFunction();
}

void AssetSystem::RemoveUserFunction(const cString& tag) {
  if (tag.IsEmpty()) return;
  cMutexLock lock(GetMutex());
  // Erased first, so that assets resolved next get an empty function for this tag.
  m_userFunctions.erase(tag);
  ResolveUserAssets(tag);
}

// The caller must hold the mutex. Pairs sort by tag and then by hash, so starting from the
// smallest possible hash lands on the first asset of the tag. With (a, 5), (b, -7), (b, 3), (c, 1)
// and tag b, the loop visits -7 and 3 and stops at c.
void AssetSystem::ResolveUserAssets(const cString& tag) {
  // Resolve binds the function of the asset's tag and runs no script: the set stays as it is.
  for (auto at = m_userAssets.lower_bound(std::make_pair(tag, std::numeric_limits<int32_t>::min()));
       at != m_userAssets.end() && at->first == tag; ++at) {
    if (const std::shared_ptr<Asset>* asset = m_assets.Find(at->second)) (*asset)->Resolve();
  }
}

bool xAddAssetFile(const cString& file) { return AssetSystem::GetInstance()->AddAssetFile(file); }

bool xResolveAllAssets() { return AssetSystem::GetInstance()->ResolveAll(); }

void xResetAssetSystem() {
  // Held across both calls so that a thread waiting for the mutex cannot get in between the old
  // registry and the new one. The destructor locks it again, which works because the mutex is
  // recursive.
  cMutexLock lock(AssetSystem::GetMutex());
  AssetSystem::DestroyInstance();
  AssetSystem::GetInstance();
}

void xShutdownAssetSystem() {
  cMutexLock lock(AssetSystem::GetMutex());
  AssetSystem::DestroyInstance();
}

boost::shared_ptr<Bitmap> xGetBitmapFromTag(const cString& name) {
  // The strong reference keeps the asset alive while its bitmap is locked. The result is also
  // empty when the asset exists but its bitmap is not there to be locked.
  const std::shared_ptr<AssetBitmap> asset =
      AssetSystem::GetInstance()->GetAssetRef<AssetBitmap>(name);
  return asset ? asset->GetBitmap().lock() : boost::shared_ptr<Bitmap>();
}
