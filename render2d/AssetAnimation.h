#pragma once
// AssetAnimation: a cycle of graphic assets shown one after another, each for its
// duration. The frames name their images by hash and link to them at Resolve (AssetLinks:
// an animation whose frames lead back to itself is reported then and draws nothing). The phase
// comes from the system millisecond clock, not the game clock: animations run on while
// the game is paused, and all animations of one length show the same phase.

#include <memory>
#include <vector>

#include "render2d/Asset.h"

class AssetAnimation : public GraphicAsset {
 public:
  // The most frames one animation may declare. The tables hold only the frames that are
  // set (a few dozen bytes each), so what a declaration costs follows its Frame elements,
  // not its count.
  static constexpr int32_t kMaxFrameCount = 65536;

  // A negative count counts as 0, a count over kMaxFrameCount as kMaxFrameCount (the
  // readers refuse such a declaration before it gets here). The total time is 1000 until
  // Resolve sums the frames.
  void Init(const cString& name, int32_t frameCount);
  // Stores one frame (a later call for the same index replaces it); an index outside
  // 0..count-1 is ignored. Frames given in rising order are added at the end at once.
  void SetFrame(int32_t index, const cString& imageName, int32_t duration);

  // Sums the durations into start and end times and finds every frame's image; false at
  // the first frame whose image is missing or not drawable, or that was never set. The
  // durations are kept apart from the times, so resolving again (each start-up index file
  // is followed by a resolution of every asset) gives the same times.
  bool Resolve() override;
  void AppendLinkTargets(std::vector<std::shared_ptr<Asset>>& targets) const override;
  // The frame to show now; null when the total time is not positive or no frame covers
  // the phase (both reported) or the frame has no image (or its image has gone).
  std::shared_ptr<GraphicAsset> GetCurrentFrame();
  // The current frame's rectangle; empty without one.
  _xRECT GetRect() override;
  // Draws the current frame (nothing without one).
  int DoDraw(SpriteDrawInfo& info) override;

  int32_t GetFrameCount() const { return m_frameCount; }
  int32_t GetTotalTime() const;
  // -1 for a frame that was never set.
  int32_t GetFrameImageHash(int32_t index) const;

 private:
  struct Frame {
    int32_t index = 0;
    int32_t imageHash = -1;
    int32_t duration = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    AssetLink<GraphicAsset> image;
  };
  // The frame of that index, or null when it was never set.
  const Frame* FindFrame(int32_t index) const;

  int32_t m_frameCount = 0;
  int32_t m_totalTime = 1000;
  // The frames set, in rising order of index.
  std::vector<Frame> m_frames;
};
