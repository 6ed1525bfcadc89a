/*
 * Exercises the object manager through its singleton: handing out GOIDs, destroying object trees,
 * the per-frame update walk, the map from host GOIDs to local ones, construction by ClassID, and
 * creation and destruction across a host and a client. Test objects, views and movements append
 * lines to one shared log, and most order checks compare that log with an expected list. The
 * fixture empties the log before a test and destroys the manager after it, so GOIDs start again at
 * 0 and literal GOIDs in the expectations hold. Tests that bring in other singletons have to clear
 * those themselves.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "foundation/Debug.h"
#include "game/FXContainerObject.h"
#include "game/GameObjectManager.h"
#include "tests/game/NetworkPeers.h"
#include "tests/game/TestObjects.h"

using test::Log;
using test::Make;
using test::NameOf;

namespace {
class GameObjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Log().clear(); }
  void TearDown() override { GameObjectManager::DestroyInstance(); }

  GameObjectManager& Manager() { return *GameObjectManager::GetInstance(); }
};

// A movement that records its object's update and destroys objects.
class HookMovement : public test::StepMovement {
 public:
  // The victims are held by counted references, so they stay alive until this movement destroys
  // them, even if the test has dropped its own.
  HookMovement(const std::string& name, std::vector<boost::intrusive_ptr<GameObject>> victims)
      : StepMovement(1000), m_name(name), m_victims(std::move(victims)) {}
  bool Update(GameObject*, std::uint32_t) override {
    Log().push_back("Update " + m_name);
    // This runs inside the manager's own update pass, so objects vanish while the manager is
    // walking them.
    for (auto& victim : m_victims) GameObjectManager::GetInstance()->DestroyObject(victim);
    // Letting go here, still within the pass, gives up what may be the last references to the
    // victims, so the walk cannot lean on them. It also keeps a later update from destroying them
    // again.
    m_victims.clear();
    return true;
  }

 private:
  std::string m_name;
  std::vector<boost::intrusive_ptr<GameObject>> m_victims;
};

// Gives the object a movement that logs under the object's own name. Without victims it only
// records the order of the visits.
void Records(const boost::intrusive_ptr<GameObject>& p,
             std::vector<boost::intrusive_ptr<GameObject>> victims = {}) {
  p->SetMovementController(boost::make_shared<HookMovement>(NameOf(p), std::move(victims)));
}
}  // namespace

TEST_F(GameObjectManagerTest, GOIDsCountUpAndAreNotReusedAtOnce) {
  auto a = Make("a"), b = Make("b"), c = Make("c");
  EXPECT_EQ(0, a->GetGOID());
  EXPECT_EQ(1, b->GetGOID());
  EXPECT_EQ(2, c->GetGOID());
  Manager().DestroyObject(b);
  // GOID 1 is free again after the destruction, yet the counter goes on from 2 to 3, so an old
  // GOID does not at once name a new object.
  EXPECT_EQ(3, Make("d")->GetGOID());
}

TEST_F(GameObjectManagerTest, CounterWrapsToZeroAndSkipsGOIDsInUse) {
  auto zero = Make("zero"), one = Make("one");
  // This is the largest signed 32-bit value, so the next step of the counter has to wrap. It wraps
  // to 0, which "zero" holds, passes 1, which "one" holds, and settles on 2.
  Manager().SetNextGOID(2147483647);
  auto top = Make("top");
  EXPECT_EQ(2147483647, top->GetGOID());
  EXPECT_EQ(2, Manager().GetNextGOID());
  EXPECT_EQ(2, Make("next")->GetGOID());
}

TEST_F(GameObjectManagerTest, DestroyedObjectLeavesTheMapAndItsWeakReferencesExpire) {
  auto p = Make("p");
  // Kept aside because destruction sets the object's own GOID to -1, after which it could not be
  // used for the lookup.
  const GOID goid = p->GetGOID();
  boost::weak_ptr<GameObject> weak = Manager().GetSharedGameObject(goid);
  boost::weak_ptr<EventReceiver> receiver = MakeEventReceiver(SharedGameObjectOf(p));
  EXPECT_FALSE(weak.expired());
  EXPECT_FALSE(receiver.expired());
  // One reference is the test's and one the manager's. The weak references taken above add nothing
  // to the count.
  EXPECT_EQ(2, p->RefCnt());

  Manager().DestroyObject(p);
  EXPECT_FALSE(Manager().GetGameObject(goid));
  EXPECT_EQ(-1, p->GetGOID());
  EXPECT_EQ(1, p->RefCnt());
  // The object itself is still alive through p. The weak references expire because the manager let
  // it go, not because its memory went.
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(receiver.expired());
  EXPECT_FALSE(LockGameObject(weak));
  EXPECT_FALSE(SharedGameObjectOf(p));
  EXPECT_EQ("PreDestroy p", Log().back());
}

TEST_F(GameObjectManagerTest, ParentIsDestroyedBeforeEachChildTreeInTurn) {
  auto parent = Make("parent");
  auto first = Make("first"), second = Make("second");
  auto firstChild = Make("firstChild"), secondChild = Make("secondChild");
  parent->AddChild(first);
  parent->AddChild(second);
  first->AddChild(firstChild);
  second->AddChild(secondChild);

  // Destruction goes depth first: a child's whole subtree is finished before the next sibling
  // starts.
  Manager().DestroyObject(parent);
  EXPECT_EQ(
      std::vector<std::string>({"PreDestroy parent", "PreDestroy first", "PreDestroy firstChild",
                                "PreDestroy second", "PreDestroy secondChild"}),
      Log());
  EXPECT_EQ(0, Manager().GetNumObjects());
  EXPECT_EQ(0, parent->GetNumChildren());
}

TEST_F(GameObjectManagerTest, ChildrenGoFirstThenLastToSecond) {
  auto parent = Make("parent");
  for (const char* name : {"a", "b", "c", "d"}) parent->AddChild(Make(name));
  // Removing a child moves the last one into its place, and this order is what follows when the
  // child at place 0 is taken each time: a b c d, then d b c, then c b, then b.
  Manager().DestroyObject(parent);
  EXPECT_EQ(std::vector<std::string>({"PreDestroy parent", "PreDestroy a", "PreDestroy d",
                                      "PreDestroy c", "PreDestroy b"}),
            Log());
}

TEST_F(GameObjectManagerTest, DestroyedChildLeavesItsParentAndViews) {
  auto parent = Make("parent"), child = Make("child");
  parent->AddChild(child);
  auto view = boost::make_shared<test::RecordingView>("v");
  auto overlay = boost::make_shared<test::RecordingView>("o");
  child->SetView(view);
  child->AddOverlay(cString("o"), overlay, 0.0f, 0.0f);

  // The test still holds the child, the view and the overlay, so the links checked below are cut
  // by the destruction and not by anything being deleted.
  Manager().DestroyObject(child);
  EXPECT_EQ(0, parent->GetNumChildren());
  EXPECT_FALSE(child->GetParent());
  EXPECT_FALSE(child->GetView());
  EXPECT_EQ(nullptr, view->GetOwner());
  EXPECT_EQ(nullptr, overlay->GetOwner());
  EXPECT_EQ(1, Manager().GetNumObjects());

  cDebugOutputCapture capture;
  Manager().DestroyObject(nullptr);
  EXPECT_TRUE(capture.Contains("Cant destroy null object"));
}

TEST_F(GameObjectManagerTest, UpdateVisitsObjectsInAscendingGOIDOrder) {
  Manager().Update(5);  // nothing to do
  // The GOIDs are set by hand to 4, 0 and 9, so that creation order and GOID order differ and only
  // a walk sorted by GOID passes.
  Manager().SetNextGOID(4);
  auto four = Make("four");
  Manager().SetNextGOID(0);
  auto zero = Make("zero");
  Manager().SetNextGOID(9);
  auto nine = Make("nine");
  for (auto& p : {four, zero, nine}) Records(p);
  Manager().Update(1);
  EXPECT_EQ(std::vector<std::string>({"Update zero", "Update four", "Update nine"}), Log());
}

TEST_F(GameObjectManagerTest, UpdateSurvivesObjectsDestroyedDuringThePass) {
  auto a = Make("a"), b = Make("b"), c = Make("c"), d = Make("d");
  Records(b);
  Records(c);
  Records(d);
  // Object a has the lowest GOID, 0, so it is visited first and b and c (1 and 2) are gone before
  // the walk reaches them. Object d (3) must still get its turn.
  Records(a, {b, c});  // a destroys the next two before their turn
  {
    // Dropping the test's own references: only the manager keeps them.
    b.reset();
    c.reset();
  }
  Manager().Update(1);
  EXPECT_EQ(std::vector<std::string>({"Update a", "PreDestroy b", "PreDestroy c", "Update d"}),
            Log());
  EXPECT_EQ(2, Manager().GetNumObjects());
}

// Only objects with a movement, a view, an overlay or particles are visited each frame; one
// that loses them leaves the walk at its next update, and one that gains them joins it.
TEST_F(GameObjectManagerTest, UpdatePassesByObjectsWithNothingToDo) {
  std::vector<boost::intrusive_ptr<GameObject>> idle;
  for (int i = 0; i < 1000; ++i) idle.push_back(Make("idle"));
  // Built by hand because the view has to be there before the object enters the manager: Add must
  // notice parts an object already has, while the objects below gain theirs afterwards.
  boost::intrusive_ptr<GameObject> early(new test::NamedObject("early"));
  early->InitAttributes();
  early->SetView(boost::make_shared<test::RecordingView>("early"));
  Manager().Add(early);
  auto viewed = Make("viewed"), overlaid = Make("overlaid"), moving = Make("moving");
  viewed->SetView(boost::make_shared<test::RecordingView>("viewed"));
  overlaid->AddOverlay(cString("glow"), boost::make_shared<test::RecordingView>("overlaid"), 0, 0);
  Records(moving);
  // The four are early, viewed, overlaid and moving. The thousand idle objects do not count.
  EXPECT_EQ(4, Manager().GetNumFrameUpdates());

  Manager().Update(1);
  EXPECT_EQ(std::vector<std::string>(
                {"Advance early", "Advance viewed", "Advance overlaid", "Update moving"}),
            Log());
  Log().clear();
  viewed->RemoveView();
  overlaid->ClearOverlays();
  moving->SetMovementController(boost::shared_ptr<GameObjectMovement>());
  // The three objects that lost their parts log nothing in this pass, and the count is down to one
  // after it.
  Manager().Update(2);
  EXPECT_EQ(std::vector<std::string>({"Advance early"}), Log());
  EXPECT_EQ(1, Manager().GetNumFrameUpdates());

  Log().clear();
  // This object has GOID 500 and early has 1000, so it is visited first although it joined the
  // walk last.
  Records(idle[500]);
  Manager().Update(3);
  EXPECT_EQ(std::vector<std::string>({"Update idle", "Advance early"}), Log());
  Manager().DestroyObject(early);
  Manager().DestroyObject(idle[500]);
  // No update runs between the destructions and this check, so a destroyed object has to leave the
  // walk at once.
  EXPECT_EQ(0, Manager().GetNumFrameUpdates());
}

TEST_F(GameObjectManagerTest, HostGOIDMapping) {
  Manager().AddHostGOID(10, 3);
  // Two host GOIDs may lead to the same local one. The lookup from host to local stays exact,
  // while the way back has to choose.
  Manager().AddHostGOID(7, 3);
  EXPECT_EQ(3, Manager().FindHostGOID(10));
  EXPECT_EQ(7, Manager().GetHostGOID(3));  // the smallest host GOID first
  EXPECT_EQ(-1, Manager().GetHostGOID(4));
  EXPECT_EQ(-1, Manager().FindHostGOID(11));

  cDebugOutputCapture capture;
  // A host GOID that is already mapped keeps its first entry: the call is reported and 10 still
  // leads to 3, not 5.
  Manager().AddHostGOID(10, 5);
  EXPECT_TRUE(capture.Contains("Host GOID Already Exists"));
  EXPECT_EQ(3, Manager().FindHostGOID(10));
  Manager().RemoveHostGOID(10);
  // The second removal finds no entry and must do no harm.
  Manager().RemoveHostGOID(10);
  EXPECT_EQ(-1, Manager().FindHostGOID(10));
}

TEST_F(GameObjectManagerTest, DestroyHostObjectsDestroysTheMappedObjects) {
  auto local = Make("local"), replica = Make("replica");
  Manager().AddHostGOID(40, replica->GetGOID());
  Manager().AddHostGOID(41, 99);  // its object is gone already
  // Only objects named in the host map are destroyed. The local object has no entry and keeps its
  // GOID 0, and the entry 41, which leads to no object, must be passed over.
  Manager().DestroyHostObjects();
  EXPECT_EQ(std::vector<std::string>({"PreDestroy replica"}), Log());
  EXPECT_EQ(-1, Manager().FindHostGOID(40));
  EXPECT_EQ(0, local->GetGOID());
}

TEST_F(GameObjectManagerTest, DeletingTheManagerDestroysObjectsInAscendingGOIDOrder) {
  auto parent = Make("parent"), other = Make("other"), child = Make("child");
  parent->AddChild(child);
  GameObjectManager::DestroyInstance();
  // The GOIDs are parent 0, other 1 and child 2. The child still comes before other, because it
  // goes with its parent's tree when GOID 0 is destroyed.
  EXPECT_EQ(std::vector<std::string>({"PreDestroy parent", "PreDestroy child", "PreDestroy other"}),
            Log());
  EXPECT_EQ(-1, other->GetGOID());
}

TEST_F(GameObjectManagerTest, ConstructObjectUsesRegisteredCreators) {
  auto fx = Manager().ConstructObject(ClassID("FFXT"));
  ASSERT_TRUE(fx);
  EXPECT_EQ(ClassID("FFXT"), fx->GetClassID());
  EXPECT_FALSE(fx->CanCursorInteract());
  EXPECT_EQ(0, fx->GetGOID());
  EXPECT_EQ(2, fx->RefCnt());
  auto other = Manager().ConstructObject(ClassID("FFXT"));
  // Both objects return the same list pointer: the description list is shared between objects of
  // the class, not built for each one.
  EXPECT_EQ(fx->GetAttributeDescriptionList(), other->GetAttributeDescriptionList());
  EXPECT_EQ(0, fx->GetAttributeDescriptionList()->NumAttributeDescriptions());

  cDebugOutputCapture capture;
  Manager().RegisterClass(ClassID("FFXT"), &FXContainerObject::Create);
  EXPECT_TRUE(capture.Contains("Tried to register a GameObject type that was already registered"));
}

TEST_F(GameObjectManagerTest, UnresolvedClassIsReportedAndNothingIsAdded) {
  cDebugOutputCapture capture;
  EXPECT_FALSE(Manager().ConstructObject(ClassID("NONE")));
  EXPECT_TRUE(capture.Contains("Couldnt resolve GameObject type for id NONE"));
  EXPECT_EQ(0, Manager().GetNumObjects());

  capture.Clear();
  Manager().RegisterClass(
      ClassID("MISS"), [] { return boost::intrusive_ptr<GameObject>(new test::NamedObject("m")); });
  // The creator's object does not carry the ClassID "MISS". That is reported, but the object is
  // still added and returned, unlike the unresolved class above. Its GOID 0 also shows that the
  // failed construction used none up.
  auto p = Manager().ConstructObject(ClassID("MISS"));
  EXPECT_TRUE(capture.Contains("Constructed object has different ClassID than requested type"));
  EXPECT_EQ(0, p->GetGOID());
}

TEST_F(GameObjectManagerTest, AnObjectIsAddedOnlyOnce) {
  auto p = Make("p");
  cDebugOutputCapture capture;
  // A second Add returns the GOID the object already has and takes no further reference.
  EXPECT_EQ(0, Manager().Add(p));
  EXPECT_TRUE(capture.Contains("Cant add the GameObject to the manager. it already has a GOID"));
  EXPECT_EQ(1, Manager().GetNumObjects());
  EXPECT_EQ(2, p->RefCnt());
}

TEST_F(GameObjectManagerTest, DestroyingAgainFromPreDestroyDoesNothing) {
  // PreDestroy destroys its own object (and its parent) again.
  class SelfDestroying : public test::NamedObject {
   public:
    using NamedObject::NamedObject;
    void PreDestroy() override {
      NamedObject::PreDestroy();
      // The object is in the middle of being destroyed here, so the manager must already count it
      // as gone. Otherwise this call would run PreDestroy again, without end.
      GameObjectManager::GetInstance()->DestroyObject(this);
      if (GetParent()) GameObjectManager::GetInstance()->DestroyObject(GetParent());
    }
  };
  boost::intrusive_ptr<GameObject> parent = Make("parent");
  // Make builds its own kind of object, so this one has to be initialised and added by hand.
  boost::intrusive_ptr<GameObject> child(new SelfDestroying("child"));
  child->InitAttributes();
  Manager().Add(child);
  parent->AddChild(child);
  Manager().DestroyObject(parent);
  EXPECT_EQ(std::vector<std::string>({"PreDestroy parent", "PreDestroy child"}), Log());
  EXPECT_EQ(0, Manager().GetNumObjects());
  EXPECT_TRUE(child->IsDestroyed());
  // A call after the destruction is complete is ignored as well, so the log keeps its two lines.
  Manager().DestroyObject(child);
  EXPECT_EQ(2u, Log().size());
}

// The game's own construction and destruction, on a host and a client of one
// network game and in a single-player game.
TEST_F(GameObjectManagerTest, HostCreatesAndDestroysForEveryPlayerAndClientsOnlyTheirOwn) {
  test::NetworkPeers peers(2);
  // Activate chooses the peer whose singletons GetInstance returns. Peer 0 is the host and peer 1
  // the client, so the manager has to be fetched anew after each switch.
  peers.Activate(0);
  boost::intrusive_ptr<GameObject> made =
      GameObjectManager::GetInstance()->Construct(ClassID("ABCD"));
  ASSERT_TRUE(made);
  // The host maps its object's GOID to itself, so the same lookup works on both sides.
  EXPECT_EQ(made->GetGOID(), GameObjectManager::GetInstance()->FindHostGOID(made->GetGOID()));
  // The creation reaches the client only when a frame is run, so the replica cannot be looked up
  // before this.
  peers.Frame(0);
  peers.Activate(1);
  GameObjectManager& client = *GameObjectManager::GetInstance();
  // The replica has a GOID of the client's own, so it is found through the host map and not by the
  // host's number.
  const GOID replicaGOID = client.FindHostGOID(made->GetGOID());
  boost::intrusive_ptr<GameObject> replica = client.GetGameObject(replicaGOID);
  ASSERT_TRUE(replica);
  EXPECT_EQ(ClassID("ABCD"), replica->GetClassID());

  {
    // The client may neither create nor destroy the host's objects.
    cDebugOutputCapture capture;
    EXPECT_FALSE(client.Construct(ClassID("ABCD")));
    client.Destroy(replica);
    EXPECT_TRUE(capture.Contains("Attempted to create an object in LUA as client!"));
    EXPECT_TRUE(capture.Contains("Attempted to destroy a non-local object in LUA as client!"));
    EXPECT_FALSE(replica->IsDestroyed());
    // Its own local objects are its own to destroy, without a word to anyone.
    capture.Clear();
    boost::intrusive_ptr<GameObject> local = client.ConstructLocal(ClassID("ABCD"));
    client.Destroy(local);
    EXPECT_TRUE(local->IsDestroyed());
    EXPECT_EQ(0, capture.CountAsserts()) << capture.GetText();
    EXPECT_EQ(0, CommsSystem::GetInstance()->GetNumOutgoing());
  }

  peers.Activate(0);
  // This destroys the host's object only. The client's replica goes once the frames below have
  // carried the news across.
  GameObjectManager::GetInstance()->Destroy(made);
  EXPECT_EQ(-1, GameObjectManager::GetInstance()->FindHostGOID(0));
  peers.Frame(1);
  peers.Frame(2);
  EXPECT_TRUE(replica->IsDestroyed());
}

TEST_F(GameObjectManagerTest, SinglePlayerConstructRecordsAndAnnouncesNothing) {
  CommsSystem::GetInstance()->SetSinglePlayer();
  Manager().RegisterClass(ClassID("ABCD"), [] {
    return boost::intrusive_ptr<GameObject>(new test::NamedObject("abcd", ClassID("ABCD")));
  });
  boost::intrusive_ptr<GameObject> made = Manager().Construct(ClassID("ABCD"));
  ASSERT_TRUE(made);
  // With no other players there is nobody to match GOIDs with, so no host entry is made, not even
  // one leading to itself.
  EXPECT_EQ(-1, Manager().FindHostGOID(made->GetGOID()));
  Manager().Destroy(made);
  EXPECT_TRUE(made->IsDestroyed());
  EXPECT_EQ(0, EventManager::GetInstance()->GetNumPending());
  EXPECT_EQ(0, CommsSystem::GetInstance()->GetNumOutgoing());
  // The fixture only destroys the object manager, so these two go here, or the single-player
  // setting would carry over into the next test.
  EventManager::DestroyInstance();
  CommsSystem::DestroyInstance();
}
