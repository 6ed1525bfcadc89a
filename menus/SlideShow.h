#pragma once
// The picture track of a cut scene: bitmaps, images cut out of them, display items that
// show an image while its position, scale, angle and alpha follow key frames, and black
// rectangles painted over everything. Read from one file (element "SlideShow"), run on
// its own clock (which may loop) that follows the game clock, drawn through the sprite
// batcher.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "foundation/Rect.h"
#include "foundation/String.h"
#include "render2d/KeptAsset.h"

class Bitmap;
class cXMLFile;
struct XMLElement;

struct SlideShowBitmap {
  int id = 0;
  cString file;
  boost::shared_ptr<Bitmap> bitmap;
};

struct SlideShowImage {
  int id = 0;
  int bitmapId = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

enum SlideShowKeyKind : int {
  SLIDESHOW_KEY_X = 1,
  SLIDESHOW_KEY_Y = 2,
  SLIDESHOW_KEY_ANGLE = 3,
  SLIDESHOW_KEY_SCALE = 4,
  SLIDESHOW_KEY_ALPHA = 5,
};

struct SlideShowKey {
  int kind = 0;
  float value = 0.0f;
  int time = 0;
};

class SlideShow;

struct SlideShowDisplay {
  SlideShow* owner = nullptr;
  int imageId = 0;
  int start = 0;
  int duration = 0;
  int width = 0;
  int height = 0;
  std::vector<SlideShowKey> keys;

  bool IsActive(int t) const;
  // The key value of the kind at slide-show time t; 0 without a key on both sides.
  float ValueAt(int kind, int t) const;
  void Draw(int x, int y, int t) const;
};

class SlideShow {
 public:
  SlideShow();
  ~SlideShow();
  SlideShow(const SlideShow&) = delete;
  SlideShow& operator=(const SlideShow&) = delete;

  void SetFile(const cString& name);
  const cString& GetFile() const { return m_fileName; }
  // Reads the file for the virtual screen; false when it cannot be read or has no
  // "SlideShow" element.
  bool Load();
  // The same on a virtual screen of that size.
  bool LoadForScreen(int screenWidth, int screenHeight);
  // Reads a parsed document (the second half of loading; bitmaps are not loaded).
  bool ReadDocument(cXMLFile& file, int screenWidth, int screenHeight);

  void Begin();
  void Stop() { m_stopped = true; }
  void Resume() { m_stopped = false; }
  void Tick();
  bool IsIdle() const;
  void Draw();
  void Reset();

  const SlideShowImage* FindImage(int id) const;
  const SlideShowBitmap* FindBitmap(int id) const;

  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetClock() const { return m_clock; }
  bool IsLooping() const { return m_loop; }
  const std::vector<SlideShowDisplay>& GetDisplays() const { return m_displays; }
  const std::vector<_xRECT>& GetClearRects() const { return m_clearRects; }

 private:
  void ReadItemAnimation(cXMLFile& file, XMLElement* element, SlideShowDisplay& item);

  cString m_fileName;
  int m_x = 0;
  int m_y = 0;
  int m_width = 0;
  int m_height = 0;
  int m_loopDuration = 0;
  int m_clock = 0;
  int m_lastTime = 0;
  bool m_stopped = false;
  bool m_loop = false;
  // "img_black"; while it is gone, the clear rectangles are not painted.
  KeptAsset<GraphicAsset> m_blackImage;
  std::vector<SlideShowBitmap> m_bitmaps;
  std::vector<SlideShowImage> m_images;
  std::vector<SlideShowDisplay> m_displays;
  std::vector<_xRECT> m_clearRects;
};
