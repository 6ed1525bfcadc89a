/*
 * Reads polysprite XML into animation_data and shares the results through a cache guarded by a
 * mutex. xGetPolyspriteData looks a path up under the lock, reads a missing one through a fresh
 * loader with the lock released, then looks again before it inserts. Inside a load the pages come
 * first, because frames find their bitmap in m_page_table; animations, directions, frame groups
 * and frames follow, nested in that order. A false from a nested reader travels up to Load, which
 * drops the unfinished data and leaves the caller's pointer empty.
 */
#include "render2d/PolyspriteLoader.h"

#include <algorithm>
#include <mutex>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "zorn/cache.h"

namespace polysprite {

namespace {

constexpr const char16_t* kFolder = u"Assets/Polysprites/";

// Degrees to radians: pi / 180 rounded to float, the product rounded to float.
constexpr float kRadiansPerDegree = 0.017453292f;

// The path names a file below the polysprite folder, without climbing out of it.
bool InsidePolyspriteFolder(const cString& path) {
  // xMakePolyspritePath writes backslashes while kFolder has forward slashes, so the comparison
  // needs the normalized form.
  const cString normal = xNormalizePathSlash(path);
  const cString folder(kFolder);
  // The folder by itself names no file, hence the test for a strictly longer path.
  if (normal.GetLength() <= folder.GetLength() || !(normal.Left(folder.GetLength()) == folder))
    return false;
  // "Assets/Polysprites/../x.xml" passes the prefix test above, so the rest of the name is checked
  // separately.
  return xIsArchiveRelativeName(normal.Substring(folder.GetLength(), normal.GetLength()));
}

interpolation InterpolationNamed(const cString& text) {
  static const struct {
    const char16_t* name;
    interpolation kind;
  } kKinds[] = {{u"discrete", interpolation::discrete},   {u"linear", interpolation::linear},
                {u"smooth", interpolation::smooth},       {u"punch_in", interpolation::punch_in},
                {u"punch_out", interpolation::punch_out}, {u"bounce", interpolation::bounce}};
  for (const auto& entry : kKinds) {
    if (text == entry.name) return entry.kind;
  }
  // An unrecognised name does not fail the load. Curve returns its start value for this kind, so
  // the key frames step without blending, as discrete ones do.
  return interpolation::unknown;
}

}  // namespace

// Gathers all matches before the caller looks at any. GetNextChildNamed takes no argument, so the
// file object itself remembers the position, and a nested search in the middle of the walk would
// lose it.
std::vector<XMLElement*> loader::Children(XMLElement* parent, const char16_t* name) {
  std::vector<XMLElement*> found;
  for (XMLElement* child = GetFirstChildNamed(parent, name); child; child = GetNextChildNamed()) {
    found.push_back(child);
  }
  return found;
}

// A missing attribute becomes an empty string, so callers can compare the result without a null
// test.
cString loader::Text(XMLElement* element, const char16_t* name) const {
  const char16_t* text = GetAttribute(element, name);
  return text ? cString(text) : cString();
}

int32_t loader::Load(const cString& path, boost::shared_ptr<animation_data>& out) {
  const std::string narrow = path.ToUTF8();
  xDebugPrintf("Polysprite : Loading... (%s)\n", narrow.c_str());
  out.reset();
  // Evaluated left to right: a path outside the folder is refused before the file is opened.
  if (!InsidePolyspriteFolder(path) || !SetFileName(path) || !cXMLFile::Load()) {
    xAssertFailedF("false", "Polysprite : Error - Could not read polysprite file (%s)\n",
                   narrow.c_str());
    xDebugTrace("Polysprite : Error - Could not read polysprite file (%s)\n", narrow.c_str());
    return failed;
  }
  if (!GetRoot()) {
    xDebugTrace("Polysprite : Error - Invalid XML Format (%s)\n", narrow.c_str());
    return failed;
  }
  XMLElement* root = FindElement(u"Polysprite");
  if (!root) {
    xDebugTrace("Polysprite : Error - Missing Polysprite Entry (%s)\n", narrow.c_str());
    return failed;
  }

  m_page_table.clear();
  // Built in a local pointer and handed to the caller as the last step, so half-read data is not
  // seen outside.
  boost::shared_ptr<animation_data> data(new animation_data());
  data->name = path;
  const bool read = ReadPages(root) && ReadAnimations(root, *data);
  if (!read) {
    xDebugTrace("Polysprite : Error - Could not load pages/animations (%s)\n", narrow.c_str());
    m_page_table.clear();
    Unload();
    return failed;
  }
  data->pages.reserve(m_page_table.size());
  for (const auto& entry : m_page_table) data->pages.push_back(entry.second);
  m_page_table.clear();
  // The readers are done with their XMLElement pointers by now; none may be used after the
  // document is unloaded.
  Unload();
  out = data;
  xDebugPrintf("Polysprite : Load Finished (%s)\n", narrow.c_str());
  return loaded;
}

bool loader::ReadPages(XMLElement* root) {
  const std::vector<XMLElement*> pages = Children(root, u"Page");
  m_page_table.resize(pages.size());
  // Slots are filled by position, so walking backwards still leaves the table in document order.
  // Of several pages that can not be found, the last one is reported.
  for (size_t i = pages.size(); i-- > 0;) {
    const cString tag = Text(pages[i], u"bitmap_asset");
    std::shared_ptr<AssetBitmap> bitmap = AssetSystem::GetInstance()->GetAssetRef<AssetBitmap>(tag);
    if (!bitmap) {
      xDebugTrace("Polysprite : Error - Could not load page bitmap_asset (%s)\n",
                  tag.ToUTF8().c_str());
      return false;
    }
    // The index is a label, not a position: a page with index 7 may sit in slot 0, and ReadFrames
    // searches for the number.
    m_page_table[i] =
        std::make_pair(int32_t(GetAttributeInt(pages[i], u"index")), std::move(bitmap));
  }
  return true;
}

bool loader::ReadAnimations(XMLElement* root, animation_data& data) {
  const std::vector<XMLElement*> elements = Children(root, u"Animation");
  data.animations.reserve(elements.size());
  // Last to first: of two animations of one name, the earlier in the document is read
  // last, and its directions and looping flag stay.
  for (size_t i = elements.size(); i-- > 0;) {
    const cString name = Text(elements[i], u"name");
    // Inserting at the lower bound keeps the vector sorted by name, which the binary search in
    // animation_data::Find depends on. For "walk", "idle", "walk" the last "walk" goes in, "idle"
    // lands before it, and the first "walk" finds the existing entry and overwrites it.
    auto at = std::lower_bound(
        data.animations.begin(), data.animations.end(), name,
        [](const animation& entry, const cString& key) { return entry.name < key; });
    if (at == data.animations.end() || !(at->name == name)) {
      animation added;
      added.name = name;
      at = data.animations.insert(at, added);
    }
    if (!ReadDirections(elements[i], *at)) {
      xDebugTrace("Polysprite : Error - Could not load animations\n");
      return false;
    }
    // Just the exact text "none" stops looping; without the attribute the animation loops.
    at->looping = !(Text(elements[i], u"looping") == u"none");
  }
  return true;
}

bool loader::ReadDirections(XMLElement* element, animation& into) {
  const std::vector<XMLElement*> elements = Children(element, u"Direction");
  std::vector<direction> directions(elements.size());
  for (size_t i = elements.size(); i-- > 0;) {
    direction& read = directions[i];
    if (!ReadFrameGroups(elements[i], read.frame_groups)) {
      xDebugTrace("Polysprite : Error - Could not load directions\n");
      return false;
    }
    read.event_triggers = ReadTriggers(elements[i]);
    // Stable, so triggers with equal times keep their document order and are reported in it.
    std::stable_sort(
        read.event_triggers.begin(), read.event_triggers.end(),
        [](const event_trigger& a, const event_trigger& b) { return a.time < b.time; });
    read.index = int32_t(GetAttributeInt(elements[i], u"index"));
    // The groups run side by side, so the length is the largest end time and not a sum: groups
    // ending at 300 and 700 give 700. A direction without groups keeps 0.
    read.length = 0;
    for (const frame_group& group : read.frame_groups)
      read.length = std::max(read.length, group.end_time);
  }
  // By index as an unsigned number: negative indices go after all others.
  std::stable_sort(
      directions.begin(), directions.end(),
      [](const direction& a, const direction& b) { return uint32_t(a.index) < uint32_t(b.index); });
  // After the sort the position counts, not the index value: directions numbered 10, 20 and 30
  // each cover a third of the turn, in that order. The swap also replaces what a later element of
  // the same name had stored.
  into.directions.swap(directions);
  return true;
}

bool loader::ReadFrameGroups(XMLElement* element, std::vector<frame_group>& into) {
  const std::vector<XMLElement*> elements = Children(element, u"FrameGroup");
  into.assign(elements.size(), frame_group());
  for (size_t i = elements.size(); i-- > 0;) {
    frame_group& group = into[i];
    if (!ReadFrames(elements[i], group.frames)) {
      xDebugTrace("Polysprite : Error - Could not load frame groups\n");
      return false;
    }
    group.start_time = uint32_t(GetAttributeInt(elements[i], u"start_time"));
    // A start of 100 with frames of 50 and 70 ends at 220. Without frames the end equals the
    // start, and animation_data::Evaluate leaves its result untouched at that one time.
    group.end_time = group.start_time;
    for (const frame& f : group.frames) group.end_time += f.duration;
    group.kind = InterpolationNamed(Text(elements[i], u"interpolate"));
  }
  return true;
}

bool loader::ReadFrames(XMLElement* element, std::vector<frame>& into) {
  const std::vector<XMLElement*> elements = Children(element, u"Frame");
  into.assign(elements.size(), frame());
  for (size_t i = elements.size(); i-- > 0;) {
    frame& f = into[i];
    // The first Source counts and further ones are ignored; the same holds for Destination below.
    XMLElement* source = GetFirstChildNamed(elements[i], u"Source");
    if (!source) return false;
    const int32_t page = int32_t(GetAttributeInt(source, u"page"));
    // If two pages carry the same index, the earlier in the document is used.
    const auto entry =
        std::find_if(m_page_table.begin(), m_page_table.end(),
                     [page](const std::pair<int32_t, std::shared_ptr<AssetBitmap>>& p) {
                       return p.first == page;
                     });
    if (entry == m_page_table.end()) return false;
    f.page = entry->second;
    // Mirroring needs exactly 1; other numbers leave the frame as it is.
    f.reflect_x = GetAttributeInt(source, u"reflect_x") == 1;
    f.reflect_y = GetAttributeInt(source, u"reflect_y") == 1;
    f.source_x = GetAttributeFloat(source, u"x");
    f.source_y = GetAttributeFloat(source, u"y");
    f.source_width = GetAttributeFloat(source, u"width");
    f.source_height = GetAttributeFloat(source, u"height");

    XMLElement* destination = GetFirstChildNamed(elements[i], u"Destination");
    if (!destination) return false;
    f.offset_x = GetAttributeFloat(destination, u"offset_x");
    f.offset_y = GetAttributeFloat(destination, u"offset_y");
    f.width = GetAttributeFloat(destination, u"width");
    f.height = GetAttributeFloat(destination, u"height");
    f.alpha = GetAttributeFloat(destination, u"alpha");
    // The file gives degrees and the evaluation works in radians: 90 becomes about 1.5708.
    f.rotation = GetAttributeFloat(destination, u"rotation") * kRadiansPerDegree;
    f.rotation_centre_x = GetAttributeFloat(destination, u"rotation_centre_x");
    f.rotation_centre_y = GetAttributeFloat(destination, u"rotation_centre_y");
    // A duration of 0 is accepted: frame_group::Evaluate passes over such a key frame unless it is
    // the last, and so does not divide by it.
    f.duration = uint32_t(GetAttributeInt(elements[i], u"duration"));
  }
  return true;
}

std::vector<event_trigger> loader::ReadTriggers(XMLElement* element) {
  std::vector<XMLElement*> elements;
  // Several EventTriggers containers are merged in document order. Having none is no error and
  // gives an empty list.
  for (XMLElement* container : Children(element, u"EventTriggers")) {
    for (XMLElement* trigger : Children(container, u"Trigger")) elements.push_back(trigger);
  }
  std::vector<event_trigger> triggers(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    event_trigger& t = triggers[i];
    t.time = uint32_t(GetAttributeInt(elements[i], u"time"));
    t.name = Text(elements[i], u"name");
    t.x = GetAttributeFloat(elements[i], u"x");
    t.y = GetAttributeFloat(elements[i], u"y");
    t.z = GetAttributeFloat(elements[i], u"z");
  }
  return triggers;
}

}  // namespace polysprite

namespace {

struct cache_record {
  boost::shared_ptr<polysprite::animation_data> data;
  uint64_t last_use = 0;
};

// The files are read by xGetPolyspriteData, without the cache's lock, and taken in under
// it; the cache keeps what loads. Uses are stamped in order.
struct polysprite_objecter {
  // Gives up the cache's reference only; the data lives on while a caller still holds the pointer.
  void unload_object(const cString&, cache_record& record) { record.data.reset(); }
  // A counter gives two uses in quick succession distinct stamps, which a clock might not. It is
  // not atomic and relies on the cache's lock being held.
  uint64_t now() { return ++uses; }

  uint64_t uses = 0;
};

// Before a path is taken into a full cache, the least recently asked for goes.
struct bounded_eviction {
  template <class Cache>
  void make_room(Cache& cache, const cString&) {
    // At 4096 entries one leaves, so the insertion that follows brings the count back to 4096.
    if (cache.values().size() >= size_t(kMaxCachedPolysprites)) cache.evict_oldest();
  }
};

struct polysprite_cache {
  std::mutex lock;
  zorn::cache<cString, cache_record, polysprite_objecter, bounded_eviction> entries;
};

}  // namespace

cString xMakePolyspritePath(const cString& name) {
  return cString(u"Assets\\Polysprites\\") + name + cString(u".xml");
}

boost::shared_ptr<polysprite::animation_data> xGetPolyspriteData(const cString& path) {
  // Made by the first request and kept for the process's life.
  static polysprite_cache* cache = new polysprite_cache();
  {
    std::lock_guard<std::mutex> hold(cache->lock);
    // The shared pointer is copied while the lock is held, since another thread could evict the
    // record right after.
    if (cache_record* record = cache->entries.use(path)) return record->data;
  }
  // Read without the lock: the main thread asks for the polysprites it evaluates while the
  // loader reads one. Two threads asking for one file at once each read it, and the first
  // to finish is kept.
  cache_record read;
  if (xLoadPolyspriteFile(path, read.data) != polysprite::loader::loaded)
    return boost::shared_ptr<polysprite::animation_data>();
  std::lock_guard<std::mutex> hold(cache->lock);
  // Another thread may have stored the path during the read. Returning its record and dropping our
  // own copy keeps both callers on the same data.
  if (cache_record* record = cache->entries.use(path)) return record->data;
  // Room is made before the insertion, so the new record can not be the one evicted.
  bounded_eviction().make_room(cache->entries, path);
  return cache->entries.insert(path, read)->data;
}

int32_t xLoadPolyspriteFile(const cString& path,
                            boost::shared_ptr<polysprite::animation_data>& out) {
  // One reader per call: the page table and the open document are members, so threads reading at
  // once must not share a loader.
  polysprite::loader reader;
  return reader.Load(path, out);
}
