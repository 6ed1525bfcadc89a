#pragma once
// What the benchmarks of game objects share: an object of no attributes and a view that
// draws and advances nothing, so that a figure counts the engine's bookkeeping alone.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/AttributeDescriptionList.h"
#include "game/GameObject.h"
#include "game/GameObjectView.h"

namespace bench {

// An object of no attributes.
class Plain : public GameObject {
 public:
  Plain() : GameObject(ClassID("PLAN")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

// A view of nothing.
class Blank : public GameObjectView {
 public:
  void Draw(const orin::math::vector2s&, const FloatRect&,
            const boost::shared_ptr<zorn::camera>&) override {}
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t) override {}
  void UpdateBounds() override {}
};

}  // namespace bench
