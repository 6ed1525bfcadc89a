#pragma once
// The timed events of a scripted scene: each names one asset of the scene by its tag and
// a time in ms from the scene's start. Image and text events carry keys that the player
// interpolates between events; sound events only show and hide; control events hold the
// scene until the viewer goes on. Events are values: a copy shares the spline curve.

#include <boost/shared_ptr.hpp>

#include "foundation/String.h"

class OrinSplineController;

enum NISInterpolation : int {
  NIS_INTERP_DISCRETE = 0,
  NIS_INTERP_LINEAR = 1,
  NIS_INTERP_SPLINE = 2,
};

enum NISControlKind : int {
  NIS_CONTROL_HOLD = 1,
};

struct NISEventBase {
  virtual ~NISEventBase() = default;

  int time = 0;
  cString assetName;
  int assetIndex = -1;
  cString text;
  bool show = false;
  bool hasShow = false;
};

struct NISEventSound : NISEventBase {};

struct NISEventControl : NISEventBase {
  int kind = NIS_CONTROL_HOLD;
};

struct NISEventVisual : NISEventBase {
  int interpolation = NIS_INTERP_LINEAR;
  boost::shared_ptr<OrinSplineController> spline;
  float scale = 1.0f;
  float rotation = 0.0f;
  float alpha = 1.0f;
  bool flip = false;
  bool hasScale = false;
  bool hasRotation = false;
  bool hasAlpha = false;
  bool hasFlip = false;
  bool hasX = false;
  bool hasY = false;
  int x = 0;
  int y = 0;
};

struct NISEventImage : NISEventVisual {};

struct NISEventText : NISEventVisual {
  int msPerChar = 0;
  bool hasText = false;
  bool hasMsPerChar = false;
};
