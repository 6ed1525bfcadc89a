#pragma once
// SpriteData: one parsed sprite file ("Assets/Sprites/<name>.xml"): a sheet of animation
// frames in one bitmap, with named SpriteAnimations. Each animation has a number of facing
// directions and a list of frames with durations, and answers which cell of the sheet to
// show for an elapsed time and a facing angle (GetFrame). SpriteManager shares the data
// between its users; sprite views draw through it.

#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/XMLTree.h"

class Bitmap;
class cXMLFile;

struct SpriteFrame {
  // The frame's cell number along the frame axis.
  int32_t index = 0;
  int32_t duration = 0;
  int16_t offsetX = 0;
  int16_t offsetY = 0;
  float scale = 1.0f;
  // Added to the cell position.
  int16_t sourceOffsetX = 0;
  int16_t sourceOffsetY = 0;
};

// What GetFrame fills. The angle goes in as the facing angle and comes out less the start
// direction.
struct SpriteFrameInfo {
  float angle = 0.0f;
  int16_t sourceX = 0;
  int16_t sourceY = 0;
  int16_t width = 0;
  int16_t height = 0;
  // Where to draw the cell relative to the object's position.
  int16_t offsetX = 0;
  int16_t offsetY = 0;
  // The frame size times the frame's scale.
  int16_t drawnWidth = 0;
  int16_t drawnHeight = 0;
};

class SpriteAnimation {
 public:
  // Fills the cell for an elapsed time (not wrapped: the caller restarts its own time)
  // and a facing angle. An animation without frames is reported and leaves the info as it
  // was, apart from the angle.
  void GetFrame(int32_t time, SpriteFrameInfo& info) const;
  // The direction of an angle: direction 0 covers half a step on either side of angle 0,
  // and indices grow as the angle decreases. 0 for one direction or fewer.
  static int32_t GetDirectionIndex(int32_t directions, float angle);
  // Appends a frame and adds its duration to the total.
  void AddFrame(const SpriteFrame& frame);

  orin::math::vector2s GetOrigin() const { return orin::math::vector2s(m_originX, m_originY); }
  orin::math::vector2s GetBoundPadding() const {
    return orin::math::vector2s(m_boundPadX, m_boundPadY);
  }
  int32_t GetTotalDuration() const { return m_totalDuration; }
  int32_t GetDirections() const { return m_directions; }
  bool GetFlipXY() const { return m_flipXY; }
  float GetStartDirection() const { return m_startDirection; }
  const std::vector<SpriteFrame>& GetFrames() const { return m_vFrames; }

  // Read from the sprite file.
  void SetDirections(int32_t directions) { m_directions = directions; }
  void SetPosition(int16_t x, int16_t y) { m_positionX = x, m_positionY = y; }
  void SetSpacing(int16_t x, int16_t y) { m_spacingX = x, m_spacingY = y; }
  void SetFrameSize(int16_t width, int16_t height) { m_frameWidth = width, m_frameHeight = height; }
  void SetOrigin(int16_t x, int16_t y) { m_originX = x, m_originY = y; }
  void SetFlipXY(bool flip) { m_flipXY = flip; }
  void SetStartDirection(float radians) { m_startDirection = radians; }
  void SetBoundPadding(int16_t x, int16_t y) { m_boundPadX = x, m_boundPadY = y; }

 private:
  int32_t m_directions = 0;
  int16_t m_positionX = 0;
  int16_t m_positionY = 0;
  int16_t m_spacingX = 0;
  int16_t m_spacingY = 0;
  int16_t m_frameWidth = 0;
  int16_t m_frameHeight = 0;
  int16_t m_originX = 0;
  int16_t m_originY = 0;
  int32_t m_totalDuration = 0;
  std::vector<SpriteFrame> m_vFrames;
  bool m_flipXY = false;
  float m_startDirection = 0.0f;
  int16_t m_boundPadX = 0;
  int16_t m_boundPadY = 0;
};

class SpriteData {
 public:
  // Stores the name and reads the sprite file; a file that can not be read leaves a
  // sprite without bitmap and animations.
  explicit SpriteData(const cString& name);
  SpriteData(const SpriteData&) = delete;
  SpriteData& operator=(const SpriteData&) = delete;

  // Reads the file of the name: true when at least one animation was stored. A name that
  // leaves the archive search path is refused as unreadable.
  bool ParseXMLFile();

  const cString& GetName() const { return m_name; }
  bool GetRotate() const { return m_rotate; }
  // The sheet: a weak reference to the bitmap of the bitmap asset it came from; empty or
  // expired while there is none. The sprite data outlives the asset (the sprite manager
  // keeps it for the run): once the asset tables have changed since, a sheet that has
  // gone (its group unloaded) is looked up again by the asset's name, so it comes back
  // with its group. The loader thread asks too.
  boost::weak_ptr<Bitmap> GetBM() const;
  // Null when no animation has the name (case-sensitive).
  const SpriteAnimation* FindAnimation(const cString& name) const;
  int GetAnimationCount() const { return int(m_animations.size()); }

  // The path of a sprite's file.
  static cString MakePath(const cString& name);

 private:
  void ReadAnimations(cXMLFile& xml, XMLElement* sprite);

  cString m_name;
  bool m_rotate = false;
  // The name of the sheet's bitmap asset ("graphic", else "file"), the sheet, and the
  // count of the asset tables' changes at its last look-up.
  cString m_sheet;
  mutable std::mutex m_sheetLock;
  mutable boost::weak_ptr<Bitmap> m_bitmap;
  mutable uint32_t m_sheetChanges = 0;
  std::map<cString, SpriteAnimation> m_animations;
};
