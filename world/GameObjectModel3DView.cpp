#include "world/GameObjectModel3DView.h"

#include <boost/make_shared.hpp>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "foundation/UnreadableFile.h"
#include "render2d/ParticleRenderer.h"
#include "render2d/ParticleSystem.h"
#include "zorn/abstract_model.h"
#include "zorn/camera.h"
#include "zorn/model_math.h"
#include "zorn/models.h"
#include "zorn/shader.h"

namespace {

// Another model hung on a node: it takes the node's transform as its parent transform
// and draws after its host. It keeps the model alive while attached.
//
// A model's update and draw go on into the models hung on it, so a script that hangs
// models on models (or a model on one that already carries it) would nest them without
// end, or visit them more often at each level. Below one model's update or draw, models
// nested deeper than kMaxNesting, and any beyond the first kMaxVisits, are neither
// updated nor drawn, and that is reported once. The visits stop only a script that hangs
// several models on each of many levels of its own ring: a scene of thousands of models
// on models is far below them.
class model_attachment : public zorn::abstract_attachment {
 public:
  static constexpr int kMaxNesting = 16;
  static constexpr int kMaxVisits = 1 << 20;

  explicit model_attachment(const boost::shared_ptr<zorn::abstract_model>& model)
      : m_model(model) {}
  bool update(const D3DXMATRIX& transform) override {
    Nesting nesting;
    if (nesting.Refused()) return true;
    m_model->parent_transform() = transform;
    m_model->update();
    return true;
  }
  void render(const boost::shared_ptr<zorn::camera>& camera) override {
    Nesting nesting;
    if (!nesting.Refused()) m_model->render(camera);
  }

 private:
  // Counts the attached models being updated or drawn inside one another, and those
  // visited since the outermost began.
  class Nesting {
   public:
    Nesting() {
      if (s_depth++ == 0) s_visits = 0;
      ++s_visits;
    }
    ~Nesting() { --s_depth; }
    bool Refused() const {
      if (s_depth <= kMaxNesting && s_visits <= kMaxVisits) return false;
      if (!s_reported) {
        s_reported = true;
        xDebugPrintf(
            "GameObjectModel3DView: models hung on models deeper than %d or more than %d "
            "are not drawn\n",
            kMaxNesting, kMaxVisits);
      }
      return true;
    }

   private:
    static int s_depth;
    static int s_visits;
    static bool s_reported;
  };

  boost::shared_ptr<zorn::abstract_model> m_model;
};
int model_attachment::Nesting::s_depth = 0;
int model_attachment::Nesting::s_visits = 0;
bool model_attachment::Nesting::s_reported = false;

// A particle system hung on a node: its new particles start at the node, and the
// renderer advances it with the host's updates. Once the system has ended the host drops
// the attachment; dropping it ends the system.
class particle_attachment : public zorn::abstract_attachment {
 public:
  explicit particle_attachment(const boost::weak_ptr<ParticleSystem>& system)
      : m_system(system), m_systems(1, system) {}
  ~particle_attachment() override {
    if (ParticleRenderer::HasInstance())
      ParticleRenderer::GetInstance()->RemoveParticleSystem(m_system);
    m_systems.clear();
    m_system.reset();
  }
  bool update(const D3DXMATRIX& transform) override {
    boost::shared_ptr<ParticleSystem> system = m_system.lock();
    if (!system || !ParticleRenderer::HasInstance()) {
      m_systems.clear();
      return false;
    }
    system->emitterOffset = zorn::transform_point(orin::math::vector3f(), transform);
    ParticleRenderer::GetInstance()->UpdateSystems(m_systems,
                                                   std::uint32_t(xGetGameClock().GetTime()));
    return true;
  }
  void render(const boost::shared_ptr<zorn::camera>& camera) override {
    if (camera && !camera->is_shadow_camera()) camera->queue_particle_system(m_system);
  }

 private:
  boost::weak_ptr<ParticleSystem> m_system;
  std::vector<boost::weak_ptr<ParticleSystem>> m_systems;
};

// The model's animation-finished callback: tells the view while it lives.
class notify_animation {
 public:
  explicit notify_animation(const boost::weak_ptr<GameObjectModel3DView>& view) : m_view(view) {}
  void operator()(const cString& name) const {
    if (boost::shared_ptr<GameObjectModel3DView> view = m_view.lock())
      view->RaiseAnimationFinished(name);
  }

 private:
  boost::weak_ptr<GameObjectModel3DView> m_view;
};

}  // namespace

boost::shared_ptr<GameObjectView> GameObjectModel3DView::Create(const cString& name) {
  boost::shared_ptr<zorn::abstract_model> model;
  {
    const cOwnFileReport reportedHere;  // by the line below
    model = zorn::models::load(name + cString("_smf"));
  }
  ASSERTF(model, "GameObjectModel3DView::create: couldn't load 3d model %s", name.ToUTF8().c_str());
  boost::shared_ptr<GameObjectModel3DView> view =
      boost::make_shared<GameObjectModel3DView>(name, model);
  if (model)
    model->set_animation_finished_callback(
        notify_animation(boost::weak_ptr<GameObjectModel3DView>(view)));
  return view;
}

GameObjectModel3DView::GameObjectModel3DView(const cString& name,
                                             const boost::shared_ptr<zorn::abstract_model>& model)
    : m_model(model), m_name(name) {
  if (m_model && m_model->renderable_objects().size() > 5)
    xDebugTrace("   model %s has %d renderables. this could have a performance impact\n",
                m_model->unique_name().ToUTF8().c_str(), int(m_model->renderable_objects().size()));
}

GameObjectModel3DView::~GameObjectModel3DView() {
  if (m_model) m_model->detach_all();
}

void GameObjectModel3DView::SetPosition(float x, float y, float z) {
  if (m_model) m_model->set_position(orin::math::vector3f(x, y, z));
}

void GameObjectModel3DView::Move(float dx, float dy, float dz) {
  if (m_model) m_model->set_position(m_model->position() + orin::math::vector3f(dx, dy, dz));
}

orin::math::vector3f GameObjectModel3DView::GetPosition() const {
  return m_model ? m_model->position() : orin::math::vector3f();
}

void GameObjectModel3DView::SetRotation(float x, float y, float z) {
  if (m_model) m_model->set_rotation(orin::math::vector3f(x, y, z));
}

void GameObjectModel3DView::Rotate(float dx, float dy, float dz) {
  if (m_model) m_model->set_rotation(m_model->rotation() + orin::math::vector3f(dx, dy, dz));
}

orin::math::vector3f GameObjectModel3DView::GetRotation() const {
  return m_model ? m_model->rotation() : orin::math::vector3f();
}

void GameObjectModel3DView::SetModelScale(float scale) {
  m_scale = scale;
  if (m_model) m_model->set_scale(scale);
  UpdateBounds();
}

void GameObjectModel3DView::Scale(float factor) {
  m_scale = m_scale * factor;
  if (m_model) m_model->scale_by(factor);
  UpdateBounds();
}

void GameObjectModel3DView::Attach(const boost::shared_ptr<GameObjectView>& view,
                                   const cString& node) {
  GameObjectModel3DView* other = dynamic_cast<GameObjectModel3DView*>(view.get());
  ASSERT(other, "GameObjectModel3DView::Attach - the view is not a 3D model view");
  if (!m_model || !other || !other->m_model) return;
  m_model->attach(node, boost::make_shared<model_attachment>(other->m_model));
}

void GameObjectModel3DView::Attach(const boost::weak_ptr<ParticleSystem>& system,
                                   const cString& node) {
  if (!m_model) return;
  m_model->attach(node, boost::make_shared<particle_attachment>(system));
}

void GameObjectModel3DView::Detach(const cString& node) {
  if (m_model) m_model->detach(node);
}

void GameObjectModel3DView::SetTexture(const cString& material, zorn::texture_map_type type,
                                       const cString& file) {
  if (m_model) m_model->set_texture(material, type, file);
}

void GameObjectModel3DView::SetShadowCaster(bool casts) {
  if (m_model) m_model->set_casts_shadow(casts);
}

void GameObjectModel3DView::SetShadowReceiver(bool receives) {
  if (m_model) m_model->set_receives_shadow(receives);
}

void GameObjectModel3DView::SetLightUsed(int light, bool on) {
  // Any int from a script: the light id below the lowest number stays out of range.
  if (m_model) m_model->set_light_enabled(checked::SaturatingSubtract(light, 1), on);
}

void GameObjectModel3DView::Draw(const orin::math::vector2s&, const FloatRect&,
                                 const boost::shared_ptr<zorn::camera>& camera) {
  D3DPERF_BeginEvent(0, L"GameObjectModel3DView::Draw");
  // Said once for the view: its draws come every frame.
  if (!camera && xFirstTelling(m_toldNoCamera))
    ASSERT(camera, "Camera not supplied to model renderer!");
  if (m_model && camera) {
    // A view drawn before its owner's first update (made and placed by a script in the
    // frame that draws it) places its model first: the model's transforms come from its
    // update, and without one it would draw at its file's size in the middle of the scene.
    if (!m_updated) Update(0);
    m_model->set_alpha(float(m_color >> 24) / 255.0f);
    m_model->render(camera);
  }
  D3DPERF_EndEvent();
}

void GameObjectModel3DView::SetAnimation(const cString& name) {
  if (m_model) m_model->set_animation(name);
}

void GameObjectModel3DView::Update(std::uint32_t) {
  if (!m_model) return;
  m_updated = true;
  // The model's animation callback may let go of this view's last holder.
  boost::shared_ptr<zorn::abstract_model> model = m_model;
  model->update();
  UpdateBounds();
}

void GameObjectModel3DView::UpdateBounds() {
  if (!m_model) {
    m_bounds = FloatRect();
    return;
  }
  m_model->set_scale(m_scale);
  const float s = m_model->scale();
  const float* r = m_model->bounds();
  m_bounds = FloatRect(s * r[0], s * r[1], s * r[2], s * r[3]);
}
