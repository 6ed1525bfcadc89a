#include "render2d/BeamList.h"

std::vector<boost::shared_ptr<Beam>>& xGetBeamList() {
  static std::vector<boost::shared_ptr<Beam>> beams;
  return beams;
}

void ClearBeamList() {
  std::vector<boost::shared_ptr<Beam>> beams;
  beams.swap(xGetBeamList());
}
