#include "render2d/BeamList.h"

std::list<boost::shared_ptr<beams::beam>>& xGetBeamList() {
  static std::list<boost::shared_ptr<beams::beam>>* beams =
      new std::list<boost::shared_ptr<beams::beam>>();
  return *beams;
}

void xAddBeam(const boost::shared_ptr<beams::beam>& beam) {
  if (beam) xGetBeamList().push_back(beam);
}

void UpdateBeams(int32_t now) {
  std::list<boost::shared_ptr<beams::beam>>& list = xGetBeamList();
  for (auto it = list.begin(); it != list.end();) {
    // Held here while it runs: its callback may let go of every script handle.
    const boost::shared_ptr<beams::beam> beam = *it;
    if (beam->GetTimeLeft(now) > 0) {
      beam->Update(now);
      ++it;
    } else {
      beam->end();
      it = list.erase(it);
    }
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
