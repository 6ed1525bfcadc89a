#include "render2d/AssetAnimation.h"

#include <algorithm>
#include <limits>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/AssetSystem.h"
#include "render2d/SpriteDrawInfo.h"

void AssetAnimation::Init(const cString& name, int32_t frameCount) {
  Asset::Init(name, ASSET_ANIMATION);
  m_frameCount = std::clamp<int32_t>(frameCount, 0, kMaxFrameCount);
  m_totalTime = 1000;
  m_imageHashes.assign(size_t(m_frameCount), -1);
  m_durations.assign(size_t(m_frameCount), 0);
  m_startTimes.assign(size_t(m_frameCount), 0);
  m_endTimes.assign(size_t(m_frameCount), 0);
  m_frames.assign(size_t(m_frameCount), AssetLink<GraphicAsset>());
}

void AssetAnimation::SetFrame(int32_t index, const cString& imageName, int32_t duration) {
  if (index < 0 || index >= m_frameCount) return;
  m_imageHashes[size_t(index)] = xHashAssetName(imageName);
  m_durations[size_t(index)] = duration;
  m_startTimes[size_t(index)] = duration;
  m_endTimes[size_t(index)] = duration;
  m_frames[size_t(index)] = AssetLink<GraphicAsset>();
}

int32_t AssetAnimation::GetFrameImageHash(int32_t index) const {
  return index >= 0 && index < m_frameCount ? m_imageHashes[size_t(index)] : -1;
}

namespace {

std::shared_ptr<GraphicAsset> FindFrameImage(int32_t hash) {
  std::shared_ptr<Asset> image = AssetSystem::GetInstance()->FindAssetRefByHash(hash);
  if (!image || !image->IsGraphic()) return nullptr;
  return std::static_pointer_cast<GraphicAsset>(image);
}

}  // namespace

bool AssetAnimation::Resolve() {
  if (m_frameCount <= 0) return true;
  // The durations come from data files: the sums are held inside 32 bits.
  constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
  cMutexLock lock(AssetSystem::GetMutex());
  int64_t total = 0;
  std::vector<std::shared_ptr<Asset>> images;
  bool complete = true;
  for (size_t i = 0; i < size_t(m_frameCount); ++i) {
    m_startTimes[i] = int32_t(total);
    total = std::clamp<int64_t>(total + m_durations[i], kLeast + 1, kMost);
    m_endTimes[i] = int32_t(total - 1);
    m_totalTime = int32_t(total);
    std::shared_ptr<GraphicAsset> image = FindFrameImage(m_imageHashes[i]);
    if (!image) {
      complete = false;
      m_frames[i].NoteAttempt();
      break;
    }
    images.push_back(std::move(image));
  }
  if (!xAssetLinksAreSound(*this, images)) {
    for (AssetLink<GraphicAsset>& frame : m_frames) frame.Set(nullptr);
    return false;
  }
  for (size_t i = 0; i < images.size(); ++i) {
    m_frames[i].Set(std::static_pointer_cast<GraphicAsset>(images[i]));
  }
  return complete;
}

void AssetAnimation::AppendLinkTargets(std::vector<std::shared_ptr<Asset>>& targets) const {
  for (int32_t hash : m_imageHashes) {
    if (std::shared_ptr<GraphicAsset> image = FindFrameImage(hash)) targets.push_back(std::move(image));
  }
}

std::shared_ptr<GraphicAsset> AssetAnimation::GetCurrentFrame() {
  if (m_totalTime <= 0) {
    xAssertFailed("m_iTotalTime > 0",
                  "cAssetAnimation::GetCurrentFrame - Invalid animation length, less than or "
                  "equal to zero");
    return nullptr;
  }
  const uint32_t phase = cTimer::GetSystemTime() % uint32_t(m_totalTime);
  for (size_t i = 0; i < size_t(m_frameCount); ++i) {
    if (int64_t(m_startTimes[i]) <= int64_t(phase) && int64_t(phase) <= m_endTimes[i]) {
      std::shared_ptr<GraphicAsset> frame = m_frames[i].Get();
      if (!frame && m_frames[i].ShouldResolveAgain()) {
        Resolve();
        frame = m_frames[i].Get();
      }
      return frame;
    }
  }
  xAssertFailed("false",
                "AssetAnimation::GetCurrentFrame - No valid frame found for start/end times");
  return nullptr;
}

_xRECT AssetAnimation::GetRect() {
  const AssetDrawDepth depth;
  const std::shared_ptr<GraphicAsset> frame = depth.Allowed() ? GetCurrentFrame() : nullptr;
  return frame ? frame->GetRect() : _xRECT{};
}

int AssetAnimation::DoDraw(SpriteDrawInfo& info) {
  const AssetDrawDepth depth;
  if (!depth.Allowed()) return -1;
  // A strong reference: the frame may be a script's graphic, whose function may unload
  // the frame's group while it draws.
  const std::shared_ptr<GraphicAsset> frame = GetCurrentFrame();
  return frame ? frame->Draw(info) : -1;
}
