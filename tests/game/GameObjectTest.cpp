#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "foundation/Debug.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObject.h"
#include "render2d/ParticleRenderer.h"
#include "tests/game/TestObjects.h"

using test::Log;
using test::Make;
using test::NameOf;

namespace {
class GameObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { Log().clear(); }
  void TearDown() override {
    EventManager::DestroyInstance();
    GameObjectManager::DestroyInstance();
    ParticleRenderer::DestroyInstance();
    if (!m_particleFolder.empty()) std::system(("rm -rf '" + m_particleFolder + "'").c_str());
  }

  std::vector<std::string> Children(const boost::intrusive_ptr<GameObject>& parent) {
    std::vector<std::string> names;
    for (int i = 0; i < parent->GetNumChildren(); ++i) names.push_back(NameOf(parent->GetChild(i)));
    return names;
  }

  boost::intrusive_ptr<GameObject> New(const std::string& name) {
    return boost::intrusive_ptr<GameObject>(new test::NamedObject(name));
  }

  // A system the particle renderer owns, of a description registered from a file. There
  // is no device, so it never starts; that changes nothing here.
  boost::weak_ptr<ParticleSystem> NewParticleSystem() {
    if (m_particleFolder.empty()) {
      char folder[] = "/tmp/vantrell-game-XXXXXX";
      m_particleFolder = mkdtemp(folder);
      std::ofstream(m_particleFolder + "/Spark.xml")
          << "<Particle texture=\"spark.png\"><Number max=\"4\"/></Particle>";
    }
    const cString path((m_particleFolder + "/Spark.xml").c_str());
    ParticleRenderer* renderer = ParticleRenderer::GetInstance();
    EXPECT_TRUE(renderer->LoadParticleFile(path));
    return renderer->CreateParticleSystem(path);
  }

  std::string m_particleFolder;
};

class MovementFinishedEvent : public GameEvent {
 public:
  MovementFinishedEvent() : GameEvent(cString("MovementFinished")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = [] {
      auto l = boost::make_shared<AttributeDescriptionList>();
      l->AddAttributeDescription(cString("type"), AttributeValue(cString()), eReplicationSource(0),
                                 false, 32, 0);
      return l;
    }();
    return list;
  }
};

class EventRecorder : public test::NamedObject {
 public:
  EventRecorder() : NamedObject("recorder") {}
  void OnEvent(boost::intrusive_ptr<GameEvent>& event) override {
    const cString* type = event->GetStringByIndex(0);
    Log().push_back(event->GetName().ToUTF8() + " " + (type ? type->ToUTF8() : ""));
  }
};
}  // namespace

TEST_F(GameObjectTest, RemovingAChildMovesTheLastIntoItsPlace) {
  auto parent = New("p");
  auto a = New("a"), b = New("b"), c = New("c");
  parent->AddChild(a);
  parent->AddChild(b);
  parent->AddChild(c);
  parent->RemoveChild(a);
  EXPECT_EQ(std::vector<std::string>({"c", "b"}), Children(parent));
  EXPECT_FALSE(a->GetParent());
  EXPECT_EQ(1, a->RefCnt());
}

// A child moved into a removed one's place is found there by its own removal later, and
// one listed elsewhere or nowhere is not taken from this parent.
TEST_F(GameObjectTest, AChildMovedIntoAPlaceIsRemovedFromThere) {
  auto parent = New("p"), other = New("o");
  std::vector<boost::intrusive_ptr<GameObject>> kids;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    kids.push_back(New(name));
    parent->AddChild(kids.back());
  }
  other->AddChild(New("x"));
  parent->RemoveChild(other->GetChild(0));
  parent->RemoveChild(New("y"));
  parent->RemoveChild(kids[0]);  // e takes a's place
  parent->RemoveChild(kids[4]);  // then d takes e's
  parent->RemoveChild(kids[2]);
  EXPECT_EQ(std::vector<std::string>({"d", "b"}), Children(parent));
  other->AddChild(kids[3]);
  parent->AddChild(kids[2]);
  EXPECT_EQ(std::vector<std::string>({"b", "c"}), Children(parent));
  parent->RemoveChild(kids[1]);
  parent->RemoveChild(kids[2]);
  EXPECT_EQ(0, parent->GetNumChildren());
  EXPECT_EQ(std::vector<std::string>({"x", "d"}), Children(other));
  for (const auto& kid : {kids[0], kids[1], kids[2], kids[4]}) {
    EXPECT_FALSE(kid->GetParent());
    EXPECT_EQ(2, kid->RefCnt()) << NameOf(kid);  // the vector's and the loop's
  }
}

TEST_F(GameObjectTest, AddingAChildAgainMovesItToTheEnd) {
  auto parent = New("p");
  auto b = New("b"), c = New("c"), d = New("d");
  parent->AddChild(b);
  parent->AddChild(c);
  parent->AddChild(d);
  parent->AddChild(b);
  EXPECT_EQ(std::vector<std::string>({"d", "c", "b"}), Children(parent));
}

TEST_F(GameObjectTest, AChildHasOneParent) {
  auto x = New("x"), y = New("y"), z = New("z"), other = New("other");
  y->AddChild(x);
  y->AddChild(other);
  const int count = x->RefCnt();
  z->AddChild(x);
  EXPECT_EQ(count, x->RefCnt());
  EXPECT_EQ(z, x->GetParent());
  EXPECT_EQ(std::vector<std::string>({"other"}), Children(y));

  cDebugOutputCapture capture;
  y->RemoveChild(x);  // not a child of y any more
  y->AddChild(nullptr);
  EXPECT_EQ(1, capture.CountAsserts());
  EXPECT_TRUE(capture.Contains("cant add null child"));
  EXPECT_EQ(1, y->GetNumChildren());
}

// An object, its parent or a further ancestor as its child would close a cycle that every
// walk of the tree follows for ever: refused and reported, the tree left as it was.
TEST_F(GameObjectTest, AnObjectOrItsAncestorIsRefusedAsItsChild) {
  auto top = New("top"), middle = New("middle"), leaf = New("leaf");
  top->AddChild(middle);
  middle->AddChild(leaf);
  cDebugOutputCapture capture;
  leaf->AddChild(leaf);
  leaf->AddChild(middle);
  leaf->AddChild(top);
  middle->AddChild(top);
  EXPECT_EQ(4, capture.CountAsserts());
  EXPECT_TRUE(capture.Contains("cant add an object or its ancestor as its child"));
  EXPECT_EQ(0, leaf->GetNumChildren());
  EXPECT_EQ(std::vector<std::string>({"leaf"}), Children(middle));
  EXPECT_EQ(std::vector<std::string>({"middle"}), Children(top));
  EXPECT_FALSE(top->GetParent());
  // A descendant's own child may still be moved up the tree.
  top->AddChild(leaf);
  EXPECT_EQ(top, leaf->GetParent());
  EXPECT_EQ(0, middle->GetNumChildren());
}

// The test for a cycle walks the new parent's ancestry and the new child's subtree in
// step and stops at the shorter: each shape puts the answer at the far end of one walk or
// the other, in trees deep and wide enough that a walk cut short would miss it.
TEST_F(GameObjectTest, ACycleIsFoundWhicheverWalkIsTheShorter) {
  typedef boost::intrusive_ptr<GameObject> Object;
  // A chain of the depth under a root of its own; the deepest link is the answer.
  auto chain = [this](Object root, int depth) {
    Object bottom = root;
    for (int i = 0; i < depth; ++i) {
      Object link = New("link");
      bottom->AddChild(link);
      bottom = link;
    }
    return bottom;
  };
  // A root of many children, each with one child: wide, shallow.
  auto bush = [this](Object root, int width) {
    Object last;
    for (int i = 0; i < width; ++i) {
      Object branch = New("branch");
      root->AddChild(branch);
      last = New("twig");
      branch->AddChild(last);
    }
    return last;
  };
  struct Case {
    const char* shape;
    // Makes the tree and answers (new parent, new child).
    std::function<std::pair<Object, Object>()> make;
    bool refused;
  };
  const Case cases[] = {
      {"the root of a deep chain under its bottom",
       [&] {
         Object root = New("root");
         return std::make_pair(chain(root, 20000), root);
       },
       true},
      {"the root of a wide bush under its last twig",
       [&] {
         Object root = New("root");
         return std::make_pair(bush(root, 20000), root);
       },
       true},
      {"a middle link of a deep chain under the bottom",
       [&] {
         Object root = New("root"), middle = chain(root, 10000);
         return std::make_pair(chain(middle, 10000), middle);
       },
       true},
      {"a small tree of its own under the bottom of a deep chain",
       [&] {
         Object root = New("root"), small = New("small");
         small->AddChild(New("leaf"));
         return std::make_pair(chain(root, 20000), small);
       },
       false},
      {"a deep chain of its own under a root",
       [&] {
         Object other = New("other");
         chain(other, 20000);
         return std::make_pair(New("root"), other);
       },
       false},
      {"a wide bush of its own under the bottom of a deep chain",
       [&] {
         Object root = New("root"), other = New("other");
         bush(other, 20000);
         return std::make_pair(chain(root, 20000), other);
       },
       false},
      {"a sibling's deep chain under the bottom of another deep chain",
       [&] {
         Object root = New("root"), left = New("left"), right = New("right");
         root->AddChild(left);
         root->AddChild(right);
         chain(right, 15000);
         return std::make_pair(chain(left, 15000), right);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const auto pair = c.make();
    const Object parent = pair.first, child = pair.second;
    const Object formerParent = child->GetParent();
    const int children = parent->GetNumChildren();
    cDebugOutputCapture capture;
    parent->AddChild(child);
    EXPECT_EQ(c.refused ? 1 : 0, capture.CountAsserts());
    EXPECT_EQ(c.refused, capture.Contains("cant add an object or its ancestor as its child"));
    EXPECT_EQ(c.refused ? formerParent : parent, child->GetParent());
    EXPECT_EQ(children + (c.refused ? 0 : 1), parent->GetNumChildren());
    // Let the chains go one link at a time, as a script's tree is let go.
    parent->RemoveChild(child);
  }
}

TEST_F(GameObjectTest, GetChildOutsideTheListReportsAndGivesNone) {
  auto parent = New("p");
  parent->AddChild(New("a"));
  cDebugOutputCapture capture;
  EXPECT_FALSE(parent->GetChild(1));
  EXPECT_TRUE(capture.Contains("childnum < GetNumChildren()"));
  EXPECT_TRUE(capture.Contains("child index out of range"));
  capture.Clear();
  EXPECT_FALSE(parent->GetChild(-1));
  EXPECT_EQ(1, capture.CountAsserts());
  EXPECT_EQ("a", NameOf(parent->GetChild(0)));
}

TEST_F(GameObjectTest, DeletedParentLeavesNoParentPointerBehind) {
  auto child = New("child");
  {
    auto parent = New("p");
    parent->AddChild(child);
    EXPECT_EQ(parent, child->GetParent());
  }
  EXPECT_FALSE(child->GetParent());
  EXPECT_EQ(1, child->RefCnt());
}

TEST_F(GameObjectTest, ATakenViewChangesOwnerAndStaysWithItsFormerOwner) {
  auto o = New("o"), p = New("p");
  auto view = boost::make_shared<test::RecordingView>("v");
  o->SetPos(3.0f, 4.0f);
  o->SetView(view);
  EXPECT_EQ(o.get(), view->GetOwner());
  EXPECT_EQ(3.0f, view->GetOwnerX());

  cDebugOutputCapture capture;
  p->SetView(view);
  EXPECT_TRUE(capture.Contains("!p->GetOwner()"));
  EXPECT_TRUE(capture.Contains("View already has an owner."));
  EXPECT_EQ(p.get(), view->GetOwner());
  EXPECT_EQ(view, o->GetView());

  p->SetView(boost::shared_ptr<GameObjectView>());
  EXPECT_EQ(nullptr, view->GetOwner());
  EXPECT_FALSE(p->GetView());
}

TEST_F(GameObjectTest, DeletedObjectLeavesNoOwnerPointerBehind) {
  auto view = boost::make_shared<test::RecordingView>("main");
  auto overlay = boost::make_shared<test::RecordingView>("overlay");
  {
    auto o = New("o");
    o->SetView(view);
    o->AddOverlay(cString("halo"), overlay, 0.0f, 0.0f);
  }
  EXPECT_EQ(nullptr, view->GetOwner());
  EXPECT_EQ(nullptr, overlay->GetOwner());
}

TEST_F(GameObjectTest, OverwrittenOverlayLetsItsViewGo) {
  auto o = New("o");
  auto p = boost::make_shared<test::RecordingView>("p");
  auto q = boost::make_shared<test::RecordingView>("q");
  o->AddOverlay(cString("halo"), p, 1.0f, 2.0f);
  o->AddOverlay(cString("halo"), q, 3.0f, 4.0f);

  ASSERT_EQ(1u, o->GetOverlays().size());
  EXPECT_EQ(q, o->GetOverlay(cString("halo")));
  EXPECT_EQ(3.0f, o->GetOverlays().begin()->second.offsetX);
  EXPECT_EQ(4.0f, o->GetOverlays().begin()->second.offsetY);
  EXPECT_EQ(nullptr, p->GetOwner());
  EXPECT_EQ(o.get(), q->GetOwner());

  // The same view again under its own name keeps its owner.
  cDebugOutputCapture capture;
  o->AddOverlay(cString("halo"), q, 0.0f, 0.0f);
  EXPECT_TRUE(capture.Contains("View already has an owner."));
  EXPECT_EQ(o.get(), q->GetOwner());
}

// A view held under several overlay names, or as the main view too, keeps its owner until
// the last of them lets it go; replacing names keeps each entry at its name's place.
TEST_F(GameObjectTest, AReplacedOverlayViewKeepsItsOwnerWhileAnotherNameHoldsIt) {
  auto o = New("o");
  auto shared = boost::make_shared<test::RecordingView>("shared");
  auto main = boost::make_shared<test::RecordingView>("main");
  cDebugOutputCapture capture;  // the second name's "View already has an owner."
  const char* names[] = {"zeta", "alpha", "mid", "beta"};
  for (const char* name : names) o->AddOverlay(cString(name), shared, 0.0f, 0.0f);
  o->SetView(main);
  o->AddOverlay(cString("main"), main, 0.0f, 0.0f);
  std::vector<cString> order;
  for (const auto& entry : o->GetOverlays()) order.push_back(entry.first);

  // Replaced name by name: the shared view stays owned until its last name goes.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(o.get(), shared->GetOwner()) << names[i];
    o->AddOverlay(cString(names[i]), boost::make_shared<test::RecordingView>(names[i]), 0.0f, 0.0f);
  }
  EXPECT_EQ(nullptr, shared->GetOwner());
  // The main view is kept as the main view when its overlay name takes another view.
  o->AddOverlay(cString("main"), boost::make_shared<test::RecordingView>("other"), 0.0f, 0.0f);
  EXPECT_EQ(o.get(), main->GetOwner());
  std::vector<cString> after;
  for (const auto& entry : o->GetOverlays()) after.push_back(entry.first);
  EXPECT_EQ(order, after);

  // Removed under one name, the view is let go (as a removal always does) and a view
  // added under two names is counted anew.
  auto twice = boost::make_shared<test::RecordingView>("twice");
  o->AddOverlay(cString("alpha"), twice, 0.0f, 0.0f);
  o->AddOverlay(cString("beta"), twice, 0.0f, 0.0f);
  o->RemoveOverlay(cString("alpha"));
  EXPECT_EQ(nullptr, twice->GetOwner());
  o->ClearOverlays();
  o->AddOverlay(cString("alpha"), twice, 0.0f, 0.0f);
  EXPECT_EQ(o.get(), twice->GetOwner());
  o->AddOverlay(cString("alpha"), boost::make_shared<test::RecordingView>("new"), 0.0f, 0.0f);
  EXPECT_EQ(nullptr, twice->GetOwner()) << "the names cleared hold it no more";
}

TEST_F(GameObjectTest, OverlaysAreKeptAndAdvancedInNameOrder) {
  auto o = New("o");
  const char* names[] = {"zeta", "alpha", "mid", "beta"};
  for (const char* name : names)
    o->AddOverlay(cString(name), boost::make_shared<test::RecordingView>(name), 0.0f, 0.0f);
  o->Update(10);

  std::vector<std::string> expected;
  for (const auto& entry : o->GetOverlays()) expected.push_back("Advance " + entry.first.ToUTF8());
  for (auto it = o->GetOverlays().begin(); it != o->GetOverlays().end(); ++it) {
    if (it == o->GetOverlays().begin()) continue;
    EXPECT_TRUE(std::prev(it)->first < it->first);
  }
  EXPECT_EQ(expected, Log());

  cDebugOutputCapture capture;
  o->AddOverlay(cString("none"), boost::shared_ptr<GameObjectView>(), 0.0f, 0.0f);
  EXPECT_TRUE(capture.Contains("Cant add null overlay"));
  EXPECT_FALSE(o->GetOverlay(cString("none")));
  o->RemoveOverlay(cString("unknown"));
  auto alpha = o->GetOverlay(cString("alpha"));
  o->RemoveOverlay(cString("alpha"));
  EXPECT_EQ(nullptr, alpha->GetOwner());
  EXPECT_EQ(3u, o->GetOverlays().size());
  o->ClearOverlays();
  EXPECT_TRUE(o->GetOverlays().empty());
}

TEST_F(GameObjectTest, EndedMovementQueuesMovementFinishedForTheObject) {
  EventManager::GetInstance()->RegisterEvent(cString("MovementFinished"), [] {
    return boost::intrusive_ptr<GameEvent>(new MovementFinishedEvent());
  });
  boost::intrusive_ptr<GameObject> o(new EventRecorder());
  o->InitAttributes();
  GameObjectManager::GetInstance()->Add(o);

  auto movement = boost::make_shared<test::StepMovement>(2);
  o->SetMovementController(movement);
  EXPECT_EQ(1, movement->m_started);

  o->Update(1);
  EXPECT_TRUE(o->HasMovementController());
  EXPECT_EQ(0, EventManager::GetInstance()->GetNumPending());
  o->Update(2);
  EXPECT_FALSE(o->HasMovementController());
  EXPECT_EQ(2.0f, o->GetX());
  EventManager::GetInstance()->Update(2);
  EXPECT_EQ(std::vector<std::string>({"MovementFinished Step"}), Log());
}

TEST_F(GameObjectTest, MovementEndsQuietlyWithoutTheEvent) {
  auto o = New("o");
  o->SetMovementController(boost::make_shared<test::StepMovement>(1));
  cDebugOutputCapture capture;
  o->Update(1);
  EXPECT_FALSE(o->HasMovementController());
  EXPECT_TRUE(capture.Contains("Couldnt resolve GameEvent type MovementFinished"));
}

TEST_F(GameObjectTest, ParticleSystemsFollowTheObject) {
  boost::weak_ptr<ParticleSystem> weak = NewParticleSystem();
  auto system = weak.lock();
  ASSERT_TRUE(system);
  auto o = New("o");
  o->AddParticlesPos(system, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(orin::math::vector3f(1.0f, 2.0f, 3.0f), system->emitterPosition);

  o->SetPos(10.0f, 0.0f);
  o->Update(1);
  EXPECT_EQ(orin::math::vector3f(10.0f, 0.0f, 0.0f), system->emitterOffset);
  EXPECT_EQ(10.0f, o->GetPrevX());

  // The same system twice is listed twice; deleting removes the first and
  // ends the system in the renderer.
  o->AddParticles(system);
  EXPECT_EQ(2u, o->GetParticles().size());
  system.reset();
  o->DeleteParticles(weak);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(1u, o->GetParticles().size());
  o->Update(2);
  EXPECT_TRUE(o->GetParticles().empty());

  o->AddParticles(weak);
  EXPECT_TRUE(o->GetParticles().empty());
}

TEST_F(GameObjectTest, ClearParticlesEndsEverySystem) {
  boost::weak_ptr<ParticleSystem> a = NewParticleSystem(), b = NewParticleSystem();
  boost::weak_ptr<ParticleSystem> other = NewParticleSystem();
  {
    auto o = New("o");
    o->AddParticles(a);
    o->AddParticles(b);
    o->DeleteParticles(other);  // not attached
    EXPECT_EQ(2u, o->GetParticles().size());
  }
  EXPECT_TRUE(a.expired());
  EXPECT_TRUE(b.expired());
  EXPECT_FALSE(other.expired());
}

TEST_F(GameObjectTest, EqualityComparesGOIDs) {
  auto a = Make("a"), b = Make("b");
  EXPECT_TRUE(*a == *a);
  EXPECT_FALSE(*a == *b);
  auto outside1 = New("x"), outside2 = New("y");
  EXPECT_TRUE(*outside1 == *outside2);
  GameObjectManager::GetInstance()->Add(outside1);
  EXPECT_FALSE(*outside1 == *outside2);
}

TEST_F(GameObjectTest, DestroyedObjectTakesNoNewPartInTheGame) {
  boost::weak_ptr<ParticleSystem> system = NewParticleSystem();
  auto dead = Make("dead"), live = Make("live");
  GameObjectManager::GetInstance()->DestroyObject(dead);
  ASSERT_TRUE(dead->IsDestroyed());

  // Each call needs a live object: it reports and changes nothing.
  const struct {
    const char* name;
    std::function<void()> call;
    std::function<bool()> unchanged;
  } cases[] = {
      {"child of a destroyed parent", [&] { dead->AddChild(New("c")); },
       [&] { return dead->GetNumChildren() == 0; }},
      {"destroyed child", [&] { live->AddChild(dead); },
       [&] { return live->GetNumChildren() == 0 && !dead->GetParent(); }},
      {"view", [&] { dead->SetView(boost::make_shared<test::RecordingView>("v")); },
       [&] { return !dead->GetView(); }},
      {"overlay",
       [&] { dead->AddOverlay(cString("o"), boost::make_shared<test::RecordingView>("o"), 0, 0); },
       [&] { return dead->GetOverlays().empty(); }},
      {"movement", [&] { dead->SetMovementController(boost::make_shared<test::StepMovement>(1)); },
       [&] { return !dead->HasMovementController(); }},
      {"particles", [&] { dead->AddParticles(system); },
       [&] { return dead->GetParticles().empty(); }},
      {"back into the manager", [&] { GameObjectManager::GetInstance()->Add(dead); },
       [&] { return dead->GetGOID() == -1; }},
  };
  for (const auto& c : cases) {
    cDebugOutputCapture capture;
    c.call();
    EXPECT_TRUE(c.unchanged()) << c.name;
    EXPECT_EQ(1, capture.CountAsserts()) << c.name << capture.GetText();
  }
  // Letting go of parts needs no live object.
  cDebugOutputCapture capture;
  dead->SetView(boost::shared_ptr<GameObjectView>());
  dead->SetMovementController(boost::shared_ptr<GameObjectMovement>());
  dead->RemoveChild(live);
  EXPECT_EQ(0, capture.CountAsserts()) << capture.GetText();
}
