#pragma once
// The tile maps map views draw: MapLayer, MapViewData and their cache, MapDataManager.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "render2d/Asset.h"
struct XMLElement;
class cXMLFile;

// One layer of a tile map: a grid of cells of one size, each showing a graphic asset,
// with its offset, parallax scroll factors, wrapping and opacity (drawn by the map view).
// Cell (row r, column c) is segment c + r x columns.
class MapLayer {
 public:
  MapLayer() = default;

  // Fills the layer from its element: every attribute but alpha reads 0 (or false) when
  // missing; wrap_x and wrap_y are on only for exactly "true". A layer with a cell width
  // or height below 1 keeps no segments (false). Segments name graphic assets; a name
  // without one is kept as an empty cell.
  bool ReadXML(cXMLFile& file, XMLElement* element);

  // The graphic of a segment, held by the caller for its draw; null past the end, for an
  // empty cell, and for an asset that has left the registry (segments are looked up again
  // by name after any change of the tables).
  std::shared_ptr<GraphicAsset> GetSegment(std::uint32_t index) const;
  std::uint32_t GetNumSegments() const { return std::uint32_t(m_segmentNames.size()); }

  std::int32_t rows = 1;
  std::int32_t columns = 1;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool wrap_x = false;
  bool wrap_y = false;
  float scroll_x = 1.0f;
  float scroll_y = 1.0f;
  std::int32_t x = 0;
  std::int32_t y = 0;
  float alpha = 1.0f;

 private:
  void ResolveSegments() const;

  std::vector<cString> m_segmentNames;
  mutable std::vector<AssetLink<GraphicAsset>> m_segments;
  mutable std::uint32_t m_tableChanges = 0;
};

// A tile map read from "Assets\Maps\<name>.xml": its size in pixels and its layers in
// document order. Made anew for every map view (MapDataManager), read once, shared by
// whoever holds it. A file that can not be read leaves a map of size 0 without layers.
class MapViewData {
 public:
  explicit MapViewData(const cString& name);

  // Reads the file, replacing what an earlier load read; false when it can not be read or
  // has no "Map" element.
  bool LoadMap();

  std::int32_t GetWidth() const { return m_width; }
  std::int32_t GetHeight() const { return m_height; }
  const cString& GetName() const { return m_name; }
  std::int32_t GetNumLayers() const { return std::int32_t(m_layers.size()); }
  // Empty outside 0 .. layers - 1.
  boost::shared_ptr<MapLayer> GetLayer(std::int32_t index) const;
  // The cell's graphic: null for a layer past the end or a cell index (column + row x
  // columns, unsigned 32-bit) past the layer's segments. A column past the end of a row
  // addresses the next row's cells.
  std::shared_ptr<GraphicAsset> GetSegment(std::uint32_t layer, std::uint32_t row,
                                           std::uint32_t column) const;

  // "Assets\Maps\<name>.xml".
  static cString MakePath(const cString& name);

 private:
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  cString m_name;
  std::vector<boost::shared_ptr<MapLayer>> m_layers;
};

// Where map views get their data: every request reads the map's file again.
class MapDataManager : public Singleton<MapDataManager> {
 public:
  boost::shared_ptr<MapViewData> CreateMapData(const cString& name);
};
