#pragma once
// AssetSystem: the one registry through which screens, views, cut-scenes, sound calls and
// scripts reach a named asset. Index files ("Assets/StartupAssets.xml", "Assets/Assets.xml")
// declare assets and asset groups; each declaration becomes one Asset (through
// xCreateAssetFromElement) registered under the hash of its name. References between
// assets are hashes, linked once every file is read (ResolveAll); marked assets load ahead
// of use (PreloadAll); groups load and unload their own files on demand. Scripts attach
// drawing and playing functions to user assets by tag.
//
// Assets are keyed by name hash, and a second declaration of a hash is refused. Lookups by
// name also compare the stored name, so a name that only shares its hash with a registered
// one finds nothing.
//
// The loader thread adds index files and loads groups while the main thread looks assets
// up: one recursive mutex (AssetSystem::GetMutex) guards the system table, the group list,
// the group tables and the user functions. Asset data (bitmaps, fonts) is loaded outside
// it. Lock order: asset tables, then fonts, then bitmaps.
//
// The tables share the ownership of their assets: FindAssetRef and GetAssetRef hand out a
// strong reference, which keeps the asset alive after its group unloads, its name is
// removed or the registry is reset, on any thread. FindAsset and GetAsset hand out the
// table's plain pointer, valid only on the main thread and only until the tables next
// change (a group unloaded, a name removed, a script called): for a look-up that is used
// at once. Code that keeps an asset past the call that found it holds it as a KeptAsset
// (render2d/KeptAsset.h), which lets go of it with its table and finds it again when it
// comes back; code that uses an asset on the loader thread or calls a script with it
// takes a strong reference for that use.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "render2d/Asset.h"
#include "render2d/AssetTable.h"

class AssetGroup;
class Bitmap;

class AssetSystem : public Singleton<AssetSystem> {
 public:
  AssetSystem();
  // Deletes the groups (each unloads itself first), then every registered asset, and
  // empties the user functions.
  ~AssetSystem();

  // The guard of every table of the registry.
  static cMutex& GetMutex();

  // Null for an empty name; else the asset of that name: the system table first, then
  // the groups in declaration order. A different name of the same hash finds nothing.
  Asset* FindAsset(const cString& name) const { return FindAssetRef(name).get(); }
  std::shared_ptr<Asset> FindAssetRef(const cString& name) const;
  // Null for -1; the system table first, then the first group that holds the hash.
  Asset* FindAssetByHash(int32_t hash) const { return FindAssetRefByHash(hash).get(); }
  std::shared_ptr<Asset> FindAssetRefByHash(int32_t hash) const;
  // FindAsset with a kind check: null when no asset has the name, and null after the
  // report when the asset is of another kind.
  template <class T>
  T* GetAsset(const cString& name) const {
    return GetAssetRef<T>(name).get();
  }
  template <class T>
  std::shared_ptr<T> GetAssetRef(const cString& name) const;

  // Registers an asset in the system table, which then owns it. A nameless asset is
  // reported and stored under -1, where no lookup reaches it. An asset whose hash is
  // registered already is logged with the name, deleted and refused.
  bool AddAsset(Asset* asset, const cString& name);
  bool AddAsset(Asset* asset) { return AddAsset(asset, asset ? asset->GetName() : cString()); }
  // Removes the asset of that name from the system table, or else from the first group
  // that holds it; it is destroyed when the last strong reference lets go. Nothing for an
  // empty or unknown name.
  void RemoveAsset(const cString& name);

  // Reads an index file: its groups are declared and its assets registered. False for a
  // missing or unreadable file, a file without "Assets" root, a refused duplicate, or the
  // quit flag raised while reading (what was registered so far stays).
  bool AddAssetFile(const cString& file);
  // Resolve on every asset of the system table; true.
  bool ResolveAll();
  // Preload on every asset of the system table (outside the lock).
  void PreloadAll();

  // The first group of that name (null for an empty or unknown name).
  AssetGroup* FindAssetGroup(const cString& name) const;
  // False when no group has the name, else the first match's Load / Unload.
  bool LoadAssetGroup(const cString& name);
  bool UnloadAssetGroup(const cString& name);
  // Declares a group (the registry owns it).
  void AddAssetGroup(AssetGroup* group);
  int GetAssetGroupCount() const;

  // Stores or replaces the function of the tag, then re-resolves the user assets of the
  // system table that name the tag so that they bind the function. An empty tag is
  // reported (and stored).
  void AddUserFunction(const cString& tag, const UserAssetFunction& function);
  // A copy of the tag's function; empty for an empty or unknown tag.
  UserAssetFunction GetUserFunction(const cString& tag) const;
  // Erases the tag's function and re-resolves the user assets that name the tag. Nothing
  // for an empty tag.
  void RemoveUserFunction(const cString& tag);

  const AssetTable& GetTable() const { return m_assets; }

 private:
  // AddAsset for each of the assets in order, in one pass over the table; false when one
  // was refused.
  bool AddAssets(const std::vector<std::pair<Asset*, cString>>& assets);
  // Resolve on the user assets of the system table that name the tag.
  void ResolveUserAssets(const cString& tag);

  AssetTable m_assets;
  std::vector<AssetGroup*> m_groups;
  // By tag, in the order of cString maps: registering a function costs the same however
  // many there are.
  std::map<cString, UserAssetFunction> m_userFunctions;
  // The user assets of the system table by the tag they name, then their name hash: a
  // function registered for a tag re-binds the assets that name it, not every asset.
  std::set<std::pair<cString, int32_t>> m_userAssets;
};

template <class T>
std::shared_ptr<T> AssetSystem::GetAssetRef(const cString& name) const {
  std::shared_ptr<Asset> asset = FindAssetRef(name);
  if (!asset) return nullptr;
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(asset);
  if (!typed) {
    xAssertFailedF("dynamic_cast<ATYPE*>(pAsset)",
                   "AssetSystem::GetAsset() : '%s' : Tried to get an asset of the wrong type",
                   name.ToAnsi().c_str());
  }
  return typed;
}

bool xAddAssetFile(const cString& file);
bool xResolveAllAssets();
// Deletes every group and the registry, then makes a new empty registry.
void xResetAssetSystem();
// Deletes every group and the registry; nothing is made again.
void xShutdownAssetSystem();
// The bitmap of the bitmap asset of that name; empty when there is none.
boost::shared_ptr<Bitmap> xGetBitmapFromTag(const cString& name);
