#pragma once
// The live beams of the 2D drawing code. The application tells each one when the
// device is lost and reset, and clears the list at shutdown.

#include <boost/shared_ptr.hpp>
#include <vector>

class Beam {
 public:
  virtual ~Beam() = default;
  // Nothing to do on this platform: beams draw from memory every frame.
  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
};

std::vector<boost::shared_ptr<Beam>>& xGetBeamList();
// Destroys every entry.
void ClearBeamList();
