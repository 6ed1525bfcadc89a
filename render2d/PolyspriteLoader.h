#pragma once
// Polysprite files, "Assets/Polysprites/<name>.xml": the reader that turns one into
// polysprite::animation_data, and the process-wide cache that reads each path once and
// shares the data. The root "Polysprite" holds "Page" elements (a bitmap asset and the
// index frames name it by) and "Animation" elements; an animation holds "Direction"s, a
// direction "FrameGroup"s and "EventTriggers" of "Trigger"s, a frame group "Frame"s, and a
// frame one "Source" (page, rectangle, mirroring) and one "Destination" (rectangle,
// alpha, rotation in degrees, rotation centre).
//
// A file whose page names no registered bitmap asset, or whose frame lacks its source
// or destination or names no page, fails whole: no partial data is kept. Names stay
// inside "Assets/Polysprites/": an absolute name or one that climbs out is not read.
//
// The background loader's worker reads polysprites while the main thread may evaluate
// data it already has: the cache takes a lock. Entries are never evicted.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/String.h"
#include "foundation/XMLFile.h"
#include "render2d/Polysprite.h"

namespace polysprite {

class loader : public cXMLFile {
 public:
  enum result : int32_t { loaded = 0, failed = 2 };

  // Reads the file of the path into new data (out); out is empty after a failure.
  int32_t Load(const cString& path, boost::shared_ptr<animation_data>& out);

 private:
  std::vector<XMLElement*> Children(XMLElement* parent, const char16_t* name);
  bool ReadPages(XMLElement* root);
  bool ReadAnimations(XMLElement* root, animation_data& data);
  bool ReadDirections(XMLElement* element, animation& into);
  bool ReadFrameGroups(XMLElement* element, std::vector<frame_group>& into);
  bool ReadFrames(XMLElement* element, std::vector<frame>& into);
  std::vector<event_trigger> ReadTriggers(XMLElement* element);
  cString Text(XMLElement* element, const char16_t* name) const;

  // (page index, asset) in document order, held while one file is read.
  std::vector<std::pair<int32_t, std::shared_ptr<AssetBitmap>>> m_page_table;
};

}  // namespace polysprite

// "Assets\Polysprites\<name>.xml".
cString xMakePolyspritePath(const cString& name);
// Paths whose data the cache keeps at most; past them the least recently asked for is
// let go (its users keep their data) and read again when it is asked for. Far more files
// than a game has: the bound is for names scripts make up, which may give one file under
// any number of paths ("a/../Glow").
constexpr int kMaxCachedPolysprites = 4096;
// The shared data of the path, read on the first request; empty when the file can not
// be read (it is tried again on the next request).
boost::shared_ptr<polysprite::animation_data> xGetPolyspriteData(const cString& path);
// Reads one file without the cache: 0 loaded (out holds the data), 2 failed (out empty).
int32_t xLoadPolyspriteFile(const cString& path,
                            boost::shared_ptr<polysprite::animation_data>& out);
