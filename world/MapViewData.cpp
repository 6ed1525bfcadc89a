/*
 * Reads a tile map from its XML file into layers of named cells and turns a cell into the graphic
 * asset to draw. Building a MapViewData loads the file at once, and each child element of Map
 * becomes a MapLayer that fills itself from its attributes and Segment children. A layer keeps the
 * cells' names as its source and the asset links as a cache, looked up again by name when the
 * asset tables' change count has moved.
 */
#include "world/MapViewData.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "render2d/Asset.h"
#include "render2d/AssetSystem.h"
#include "render2d/AssetTable.h"

namespace {
// A graphic asset of that name, or null (for another kind of asset too).
std::shared_ptr<GraphicAsset> FindGraphic(const cString& name) {
  if (name.IsEmpty() || !AssetSystem::HasInstance()) return nullptr;
  return std::dynamic_pointer_cast<GraphicAsset>(AssetSystem::GetInstance()->FindAssetRef(name));
}
}  // namespace

// ---------------------------------------------------------------------------
// MapLayer

bool MapLayer::ReadXML(cXMLFile& file, XMLElement* element) {
  rows = file.GetAttributeInt(element, u"rows");
  columns = file.GetAttributeInt(element, u"columns");
  x = file.GetAttributeInt(element, u"x");
  y = file.GetAttributeInt(element, u"y");
  width = file.GetAttributeInt(element, u"width");
  height = file.GetAttributeInt(element, u"height");
  const char16_t* wrapX = file.GetAttribute(element, u"wrap_x");
  const char16_t* wrapY = file.GetAttribute(element, u"wrap_y");
  wrap_x = wrapX && cString(wrapX) == cString(u"true");
  wrap_y = wrapY && cString(wrapY) == cString(u"true");
  scroll_x = file.GetAttributeFloat(element, u"scroll_x");
  scroll_y = file.GetAttributeFloat(element, u"scroll_y");
  if (file.HasAttribute(element, u"alpha")) alpha = file.GetAttributeFloat(element, u"alpha");
  // A new layer refused here keeps the attributes read so far but has no segment names, so
  // GetSegment gives null for every index.
  if (width < 1 || height < 1) return false;

  // Room for the cells the grid has, but never more than the file lists: the grid's size
  // comes from the file and may be anything.
  const std::int64_t grid = std::int64_t(std::max(rows, 0)) * std::int64_t(std::max(columns, 0));
  // The product is taken in 64 bits and negative sizes count as 0. With 100000 rows, 100000
  // columns and 6 Segment elements the grid is 10000000000, past 32 bits, and room is made for 6.
  const std::int64_t listed = file.GetChildCountNamed(element, u"Segment");
  m_segmentNames.reserve(size_t(std::min(grid, listed)));
  for (XMLElement* segment = file.GetFirstChildNamed(element, u"Segment"); segment;
       segment = file.GetNextChildNamed()) {
    // A Segment without a graphic still adds an empty name, since a cell's index is its place in
    // this list; skipping it would shift every cell after it.
    const char16_t* graphic = file.GetAttribute(segment, u"graphic");
    m_segmentNames.push_back(graphic ? cString(graphic) : cString());
  }
  ResolveSegments();
  return true;
}

void MapLayer::ResolveSegments() const {
  // The count is taken before the look-ups, so a table change during them makes the next
  // GetSegment resolve again.
  m_tableChanges = xGetAssetTableChanges();
  m_segments.resize(m_segmentNames.size());
  for (size_t i = 0; i < m_segmentNames.size(); ++i)
    m_segments[i].Set(FindGraphic(m_segmentNames[i]));
}

std::shared_ptr<GraphicAsset> MapLayer::GetSegment(std::uint32_t index) const {
  if (index >= m_segmentNames.size()) return nullptr;
  if (m_tableChanges != xGetAssetTableChanges()) ResolveSegments();
  return m_segments[index].Get();
}

// ---------------------------------------------------------------------------
// MapViewData

MapViewData::MapViewData(const cString& name) : m_name(name) { LoadMap(); }

cString MapViewData::MakePath(const cString& name) {
  return cString(u"Assets\\Maps\\") + name + cString(u".xml");
}

bool MapViewData::LoadMap() {
  // A second load replaces what the first read.
  m_width = m_height = 0;
  m_layers.clear();
  const cString path = MakePath(m_name);
  cXMLFile file;
  // A name that climbs out of the archive search path is not read.
  if (!xIsArchiveRelativeName(path) || !file.SetFileName(path) || !file.Load()) return false;
  XMLElement* map = file.FindElement(u"Map");
  if (!map) return false;
  m_width = file.GetAttributeInt(map, u"width");
  m_height = file.GetAttributeInt(map, u"height");
  for (XMLElement* element = file.GetFirstChild(map); element; element = file.GetNextChild()) {
    boost::shared_ptr<MapLayer> layer = boost::make_shared<MapLayer>();
    // A layer that ReadXML refuses is still added, so layer indices follow the child elements one
    // for one.
    layer->ReadXML(file, element);
    m_layers.push_back(layer);
  }
  return true;
}

boost::shared_ptr<MapLayer> MapViewData::GetLayer(std::int32_t index) const {
  if (index < 0 || index >= GetNumLayers()) return boost::shared_ptr<MapLayer>();
  return m_layers[size_t(index)];
}

std::shared_ptr<GraphicAsset> MapViewData::GetSegment(std::uint32_t layer, std::uint32_t row,
                                                      std::uint32_t column) const {
  if (layer >= m_layers.size()) return nullptr;
  const MapLayer& l = *m_layers[layer];
  // With 10 columns, row 2 and column 3 give 3 + 2 x 10 = 23.
  return l.GetSegment(column + row * std::uint32_t(l.columns));
}

// ---------------------------------------------------------------------------
// MapDataManager

boost::shared_ptr<MapViewData> MapDataManager::CreateMapData(const cString& name) {
  return boost::make_shared<MapViewData>(name);
}
