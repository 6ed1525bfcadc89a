#include "render2d/BeamList.h"

#include <vector>

#include "foundation/Debug.h"

std::list<boost::shared_ptr<beams::beam>>& xGetBeamList() {
  static std::list<boost::shared_ptr<beams::beam>>* beams =
      new std::list<boost::shared_ptr<beams::beam>>();
  return *beams;
}

void xAddBeam(const boost::shared_ptr<beams::beam>& beam) {
  if (beam) xGetBeamList().push_back(beam);
}

void UpdateBeams(int32_t now) {
  // A callback may draw what updates the list again (the world screen's effect image): the
  // inner update is refused, once reported, and the walk below stays the only one.
  static bool updating = false;
  static bool nestedReported = false;
  if (updating) {
    if (!nestedReported) {
      nestedReported = true;
      xAssertFailed("the beams are not updated inside their update",
                    "ERROR (beams): the beam list is updated from inside its own update; the "
                    "inner update is cut");
    }
    return;
  }
  struct Updating {
    Updating() { updating = true; }
    ~Updating() { updating = false; }
  } running;
  // The beams listed now, each held while it runs: its callback may let go of every
  // script handle, and may make beams, which join the end of the list and are first
  // updated by the next update. So a callback that makes a beam with the same callback
  // each time makes one a frame, not one after another without end.
  std::list<boost::shared_ptr<beams::beam>>& list = xGetBeamList();
  const std::vector<boost::shared_ptr<beams::beam>> present(list.begin(), list.end());
  bool ended = false;
  for (const boost::shared_ptr<beams::beam>& beam : present) {
    if (!beam->is_alive()) continue;
    if (beam->GetTimeLeft(now) > 0) {
      beam->Update(now);
    } else {
      beam->end();
      ended = true;
    }
  }
  if (ended) {
    list.remove_if([](const boost::shared_ptr<beams::beam>& beam) { return !beam->is_alive(); });
  }
}

void DrawBeams() {
  for (const boost::shared_ptr<beams::beam>& beam : xGetBeamList()) beam->Draw();
}

void ClearBeamList() {
  std::list<boost::shared_ptr<beams::beam>> ended;
  ended.swap(xGetBeamList());
  for (const boost::shared_ptr<beams::beam>& beam : ended) beam->end();
}
