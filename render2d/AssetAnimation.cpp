/*
 * Plays a looping sequence of graphic assets. SetFrame fills a sorted table that may have gaps,
 * and Resolve lays those frames end to end on a time line and links them to their images. DoDraw
 * and GetRect ask GetCurrentFrame, which maps the system clock onto that time line and may call
 * Resolve again for a lost image. Resolve writes the times under the registry's mutex, and the
 * readers take the same one.
 */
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
  m_frames.clear();
}

void AssetAnimation::SetFrame(int32_t index, const cString& imageName, int32_t duration) {
  if (index < 0 || index >= m_frameCount) return;
  auto at = m_frames.end();
  if (!m_frames.empty() && m_frames.back().index >= index) {
    at = std::lower_bound(m_frames.begin(), m_frames.end(), index,
                          [](const Frame& frame, int32_t wanted) { return frame.index < wanted; });
  }
  // Here at is the first frame whose index is not below the wanted one, so inserting before it
  // keeps the order the binary searches rely on. With 0 and 4 stored, index 2 goes in before 4,
  // while a second 4 reuses its entry.
  if (at == m_frames.end() || at->index != index) at = m_frames.insert(at, Frame());
  Frame& frame = *at;
  frame.index = index;
  frame.imageHash = xHashAssetName(imageName);
  frame.duration = duration;
  frame.startTime = duration;
  frame.endTime = duration;
  // A fresh link, so a replaced frame does not go on showing the image of its earlier name.
  frame.image = AssetLink<GraphicAsset>();
}

const AssetAnimation::Frame* AssetAnimation::FindFrame(int32_t index) const {
  const auto at =
      std::lower_bound(m_frames.begin(), m_frames.end(), index,
                       [](const Frame& frame, int32_t wanted) { return frame.index < wanted; });
  return at != m_frames.end() && at->index == index ? &*at : nullptr;
}

int32_t AssetAnimation::GetFrameImageHash(int32_t index) const {
  const Frame* frame = FindFrame(index);
  return frame ? frame->imageHash : -1;
}

namespace {

std::shared_ptr<GraphicAsset> FindFrameImage(int32_t hash) {
  std::shared_ptr<Asset> image = AssetSystem::GetInstance()->FindAssetRefByHash(hash);
  // IsGraphic guards the static cast below: the hash may belong to an asset that is no
  // GraphicAsset.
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
  // The frames 0, 1, ... in turn, up to the first that fails: one missing image, or one
  // never set, which has no image and lasts 0 (the time stops at it).
  bool complete = true;
  for (Frame& frame : m_frames) {
    // images grows by one for each frame found, so its size is the index expected next. With
    // frames 0, 1 and 3 set, the loop ends at 3.
    if (frame.index != int32_t(images.size())) break;
    frame.startTime = int32_t(total);
    // The lower bound is one above the smallest int32, so that total - 1 still fits when durations
    // are negative.
    total = std::clamp<int64_t>(total + frame.duration, kLeast + 1, kMost);
    // End times are inclusive: durations 100 and 50 give 0..99 and 100..149, total 150. A duration
    // of 0 ends before it starts, so that frame is never picked.
    frame.endTime = int32_t(total - 1);
    // The time is added before the lookup, so a frame whose image is missing still counts in the
    // total.
    std::shared_ptr<GraphicAsset> image = FindFrameImage(frame.imageHash);
    if (!image) {
      complete = false;
      frame.image.NoteAttempt();
      break;
    }
    images.push_back(std::move(image));
  }
  m_totalTime = int32_t(total);
  // Catches a gap or an unset tail, which end the loop without clearing complete.
  if (int32_t(images.size()) < m_frameCount) complete = false;
  // The links are checked together before any is stored. If they are not sound, every frame is
  // unlinked, including those linked by an earlier Resolve.
  if (!xAssetLinksAreSound(*this, images)) {
    for (Frame& frame : m_frames) frame.image.Set(nullptr);
    return false;
  }
  // images[i] belongs to m_frames[i], because the loop above stopped at the first index that
  // differed from its position.
  for (size_t i = 0; i < images.size(); ++i) {
    m_frames[i].image.Set(std::static_pointer_cast<GraphicAsset>(images[i]));
  }
  return complete;
}

// Looks the images up by hash instead of reading the links, so the targets are known even before
// the animation is resolved.
void AssetAnimation::AppendLinkTargets(std::vector<std::shared_ptr<Asset>>& targets) const {
  for (const Frame& frame : m_frames) {
    if (std::shared_ptr<GraphicAsset> image = FindFrameImage(frame.imageHash))
      targets.push_back(std::move(image));
  }
}

int32_t AssetAnimation::GetTotalTime() const {
  cMutexLock lock(AssetSystem::GetMutex());
  return m_totalTime;
}

std::shared_ptr<GraphicAsset> AssetAnimation::GetCurrentFrame() {
  // The frames' times are set by Resolve, which the loader thread may run meanwhile (the
  // start-up load resolves every asset), under the registry's mutex: they are read under
  // it too.
  cMutexLock lock(AssetSystem::GetMutex());
  if (m_totalTime <= 0) {
    xAssertFailed("m_iTotalTime > 0",
                  "cAssetAnimation::GetCurrentFrame - Invalid animation length, less than or "
                  "equal to zero");
    return nullptr;
  }
  // The check above keeps the divisor from being zero. With a total of 150, a clock of 1120 gives
  // phase 70, inside a first frame lasting 100.
  const uint32_t phase = cTimer::GetSystemTime() % uint32_t(m_totalTime);
  for (Frame& frame : m_frames) {
    // Compared in 64 bits because phase is unsigned: a negative start time would otherwise turn
    // into a huge value.
    if (int64_t(frame.startTime) <= int64_t(phase) && int64_t(phase) <= frame.endTime) {
      std::shared_ptr<GraphicAsset> image = frame.image.Get();
      if (!image && frame.image.ShouldResolveAgain()) {
        // Resolve takes the mutex already held here, so that mutex must be recursive. It adds and
        // removes no frames, so the reference stays valid.
        Resolve();
        image = frame.image.Get();
      }
      return image;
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
  if (!depth.Allowed(*this)) return -1;
  // A strong reference: the frame may be a script's graphic, whose function may unload
  // the frame's group while it draws.
  const std::shared_ptr<GraphicAsset> frame = GetCurrentFrame();
  return frame ? frame->Draw(info) : -1;
}
