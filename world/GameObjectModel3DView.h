#pragma once
// GameObjectModel3DView: the view of type "Model3DView".

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "game/GameObjectView.h"

class ParticleSystem;
namespace zorn {
class abstract_model;
enum class texture_map_type : std::int32_t;
}  // namespace zorn

// View type "Model3DView": a skeletal 3D model shown for the owner. It does not follow
// the owner's 2D position: scripts place, turn and scale the model in 3D, and the model
// renders with the camera the world passes to Draw. Other models and particle systems
// hang on the model's named nodes through attachments; an animation that reaches its end
// raises "AnimationFinished" for the owner. A view whose model could not be loaded does
// nothing (zero bounds, nothing drawn, nothing attached).
class GameObjectModel3DView : public GameObjectView,
                              public boost::enable_shared_from_this<GameObjectModel3DView> {
 public:
  // The parameter string is the model's name; the model is loaded from name + "_smf".
  static boost::shared_ptr<GameObjectView> Create(const cString& name);

  GameObjectModel3DView(const cString& name, const boost::shared_ptr<zorn::abstract_model>& model);
  // The model drops every attachment first.
  ~GameObjectModel3DView() override;

  const boost::shared_ptr<zorn::abstract_model>& GetModel() const { return m_model; }
  const cString& GetName() const { return m_name; }

  // Placement of the model in 3D.
  void SetPosition(float x, float y, float z);
  void Move(float dx, float dy, float dz);
  orin::math::vector3f GetPosition() const;
  void SetRotation(float x, float y, float z);
  void Rotate(float dx, float dy, float dz);
  orin::math::vector3f GetRotation() const;
  // The view's and the model's scale; the bounds follow.
  void SetModelScale(float scale);
  void Scale(float factor);

  // Hangs the other model view's model on the node (nothing for another kind of view or
  // a node the model lacks).
  void Attach(const boost::shared_ptr<GameObjectView>& view, const cString& node);
  // Hangs the particle system on the node; it follows the node while it lives and is
  // dropped at the first model update after it has ended.
  void Attach(const boost::weak_ptr<ParticleSystem>& system, const cString& node);
  // Removes every attachment of the node.
  void Detach(const cString& node);
  void SetTexture(const cString& material, zorn::texture_map_type type, const cString& file);
  void SetShadowCaster(bool casts);
  void SetShadowReceiver(bool receives);
  // Lights are numbered from 1.
  void SetLightUsed(int light, bool on);

  void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
            const boost::shared_ptr<zorn::camera>& camera) override;
  // Starts the model's animation of that name on the model's own clock.
  void SetAnimation(const cString& name) override;
  // The model updates on its own clock; the elapsed time is not used.
  void Update(std::uint32_t elapsed) override;
  // The model's rectangle times the model's scale.
  void UpdateBounds() override;
  bool DrawsThroughCamera() const override { return true; }

 private:
  boost::shared_ptr<zorn::abstract_model> m_model;
  cString m_name;
  bool m_updated = false;       // the model has been updated through the view at least once
  bool m_toldNoCamera = false;  // a draw was given no camera and said so
};
