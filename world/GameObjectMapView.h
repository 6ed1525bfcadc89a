#pragma once
// GameObjectMapView: the view of type "Map".

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "foundation/String.h"
#include "game/GameObjectView.h"

class MapLayer;
class MapViewData;

// View type "Map": draws a tile map layer by layer into the visible area. The map's
// bottom-left corner sits at the owner's screen position and it extends upwards; each
// layer is placed by its offset and scroll factors (parallax) and, when it wraps, repeated
// until the visible area is covered. Tiles are cut at the visible area with their sources.
// Positions are 16-bit values, as the map format's coordinates are.
class GameObjectMapView : public GameObjectView {
 public:
  // The parameter string is the map's name; its file is read for this view.
  static boost::shared_ptr<GameObjectView> Create(const cString& name);

  explicit GameObjectMapView(const boost::shared_ptr<MapViewData>& data);

  const boost::shared_ptr<MapViewData>& GetData() const { return m_data; }
  // Tiles handed to the sprite batcher by the draws so far.
  std::uint64_t GetTilesDrawn() const { return m_tilesDrawn; }

  void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
            const boost::shared_ptr<zorn::camera>& camera) override;
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t) override {}
  // (0, 0, map width x scale, map height x scale): from the owner, not centred on it.
  void UpdateBounds() override;

 private:
  class LayerDraw;
  // False when the view ended during the layer's draw (nothing of it may be read then).
  bool DrawLayer(std::uint32_t index, const MapLayer& layer, std::int16_t left, std::int16_t top,
                 const FloatRect& clip, float viewAlpha);

  boost::shared_ptr<MapViewData> m_data;
  std::uint64_t m_tilesDrawn;
  // Lives as long as the view: a tile's drawing may run a script that lets the view go,
  // and the draw stops at once when this has gone.
  boost::shared_ptr<bool> m_alive;
  // A draw found no map data and said so.
  bool m_toldNoData = false;
};
