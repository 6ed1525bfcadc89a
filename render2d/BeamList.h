#pragma once
// The live-beam list: every beam scripts create, in creation order. It owns the beams;
// each frame the world screen updates the list with the game clock's total, which ends
// and drops the beams whose time is up, and then draws the rest, the first created
// first. The application tells each beam's renderer of device loss and reset and clears
// the list at shutdown. A beam's update callback may create beams while the list is
// walked: they join its end and are first updated by the next update. Main thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <list>

#include "render2d/Beam.h"

std::list<boost::shared_ptr<beams::beam>>& xGetBeamList();
// Appends the beam to the list.
void xAddBeam(const boost::shared_ptr<beams::beam>& beam);
// In list order, the beams listed when it begins: a beam with time left is updated, any
// other is ended and dropped. An update from inside a callback of the running one is
// refused (reported once).
void UpdateBeams(int32_t now);
// Draws every beam in list order.
void DrawBeams();
// Ends every beam and empties the list.
void ClearBeamList();
