#include "render2d/Asset.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "render2d/SpriteDrawInfo.h"

int32_t xHashAssetName(const cString& name) {
  uint32_t hash = 0;
  const char16_t* text = name.GetString();
  for (int i = 0, length = name.GetLength(); i < length; ++i) {
    hash = hash * 65599u + static_cast<uint32_t>(text[i]);
  }
  return static_cast<int32_t>(hash);
}

void Asset::Init(const cString& name, int32_t type) {
  // A declaration without a name stays nameless (-1) rather than taking the empty name's
  // hash, 0, under which a lookup by hash would reach it.
  m_tag = name.IsEmpty() ? -1 : xHashAssetName(name);
  m_type = type;
  m_name = name;
}

int GraphicAsset::Draw(const SpriteDrawInfo& info) {
  if (info.IsDestRectEmpty()) return -1;
  // DoDraw works on a copy that it may adjust; the caller's description stays as it was.
  SpriteDrawInfo copy(info);
  if (info.IsSourceRectEmpty()) copy.SetSourceRect(GetRect());
  return DoDraw(copy);
}

namespace {

// Whether every target draws through no other asset (images, bitmaps, script graphics: the
// common case), without building the walk.
bool AllTargetsAreLeaves(const Asset& owner, const std::vector<std::shared_ptr<Asset>>& targets) {
  std::vector<std::shared_ptr<Asset>> links;
  for (const std::shared_ptr<Asset>& target : targets) {
    if (target.get() == &owner) return false;
    target->AppendLinkTargets(links);
    if (!links.empty()) return false;
  }
  return true;
}

}  // namespace

bool xAssetLinksAreSound(Asset& owner, const std::vector<std::shared_ptr<Asset>>& targets) {
  if (AllTargetsAreLeaves(owner, targets)) return true;
  // The walk passes the owner's own links, one link from each of their targets (an
  // animation's images each draw their bitmap) and kMaxAssetLinkWalk more: what it costs
  // follows the owner's own size, which its declaration paid for.
  const size_t most = kMaxAssetLinkWalk + 2 * targets.size();
  struct Step {
    std::shared_ptr<Asset> asset;
    const Asset* from;
    int depth;
  };
  std::vector<Step> pending;
  for (const std::shared_ptr<Asset>& target : targets) pending.push_back({target, &owner, 1});
  // Each asset reached, with the asset whose link reached it first.
  std::unordered_map<const Asset*, const Asset*> reachedFrom;
  std::vector<std::shared_ptr<Asset>> links;
  size_t walked = targets.size();
  const Asset* closing = nullptr;
  bool tooDeep = false;
  while (!pending.empty() && !tooDeep) {
    Step step = std::move(pending.back());
    pending.pop_back();
    if (step.asset.get() == &owner) {
      closing = step.from;
      break;
    }
    if (!reachedFrom.emplace(step.asset.get(), step.from).second) continue;
    links.clear();
    step.asset->AppendLinkTargets(links);
    if (links.empty()) continue;
    walked += links.size();
    if (step.depth >= kMaxAssetLinkDepth || walked > most) {
      tooDeep = true;
      break;
    }
    for (std::shared_ptr<Asset>& link : links) {
      pending.push_back({std::move(link), step.asset.get(), step.depth + 1});
    }
  }
  if (closing) {
    // The cycle: the owner, then back from the asset that links to it.
    std::vector<Asset*> cycle;
    for (const Asset* at = closing; at && at != &owner;) {
      cycle.push_back(const_cast<Asset*>(at));
      const auto found = reachedFrom.find(at);
      at = found == reachedFrom.end() ? nullptr : found->second;
    }
    cycle.push_back(&owner);
    std::reverse(cycle.begin(), cycle.end());
    const bool reported = std::any_of(cycle.begin(), cycle.end(),
                                      [](const Asset* at) { return at->IsLinkFaultReported(); });
    if (!reported) {
      std::string path;
      for (const Asset* at : cycle) path += at->GetName().ToUTF8() + " -> ";
      path += owner.GetName().ToUTF8();
      xAssertFailedF("no link cycle",
                     "Asset %s draws itself through its links (%s): it draws nothing",
                     owner.GetName().ToUTF8().c_str(), path.c_str());
      for (Asset* at : cycle) at->SetLinkFaultReported();
    }
    return false;
  }
  if (tooDeep) {
    if (!owner.IsLinkFaultReported()) {
      xAssertFailedF("links nest less deeply",
                     "Asset %s: its links nest deeper than %d or pass %zu links: it draws nothing",
                     owner.GetName().ToUTF8().c_str(), kMaxAssetLinkDepth, most);
      owner.SetLinkFaultReported();
    }
    return false;
  }
  return true;
}

bool AssetDrawDepth::Allowed(Asset& asset) const {
  if (Allowed()) return true;
  if (asset.TakeDrawCutReport()) {
    xAssertFailedF("draws nest less deeply",
                   "Asset %s: its draw reaches itself or nests deeper than %d draws; the draw "
                   "is cut there",
                   asset.GetName().ToUTF8().c_str(), kMaxAssetLinkDepth);
  }
  return false;
}

int& AssetDrawDepth::Depth() {
  static thread_local int depth = 0;
  return depth;
}
