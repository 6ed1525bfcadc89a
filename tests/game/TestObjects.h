#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectMovement.h"
#include "game/GameObjectView.h"

// Small game-object doubles shared by the game tests.
namespace test {
// Everything the doubles did, in order ("PreDestroy a", "Update b", ...).
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

class NamedObject : public GameObject {
 public:
  explicit NamedObject(const std::string& name, const ClassID& id = ClassID("TEST"))
      : GameObject(id), m_name(name) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
  void PreDestroy() override { Log().push_back("PreDestroy " + m_name); }
  const std::string& GetName() const { return m_name; }

 private:
  std::string m_name;
};

// Adds a new named object to the manager.
inline boost::intrusive_ptr<GameObject> Make(const std::string& name) {
  boost::intrusive_ptr<GameObject> p(new NamedObject(name));
  p->InitAttributes();
  GameObjectManager::GetInstance()->Add(p);
  return p;
}

inline std::string NameOf(const boost::intrusive_ptr<GameObject>& p) {
  return p ? static_cast<NamedObject*>(p.get())->GetName() : std::string("null");
}

// Records each advance in the shared log; draws nothing.
class RecordingView : public GameObjectView {
 public:
  explicit RecordingView(const std::string& name) : m_name(name) {}
  void Draw(const orin::math::vector2s&, const FloatRect&,
            const boost::shared_ptr<zorn::camera>&) override {}
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t) override { Log().push_back("Advance " + m_name); }
  void UpdateBounds() override {}

 private:
  std::string m_name;
};

// Moves its object one unit right per update and ends after a number of steps.
class StepMovement : public GameObjectMovement {
 public:
  explicit StepMovement(int steps) : GameObjectMovement(cString("Step")), m_steps(steps) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
  void Start() override { ++m_started; }
  bool Update(GameObject* object, std::uint32_t) override {
    object->SetPos(object->GetX() + 1.0f, object->GetY());
    return --m_steps > 0;
  }

  int m_started = 0;

 private:
  int m_steps;
};
}  // namespace test
