/*
 * Checks effect containers from the curve arithmetic up to whole containers played on the game
 * clock. A container is built by id from elements, keys and cues and then started, with or without
 * a parent; Frame moves the clock, updates the manager and delivers the events that came of it.
 * Sounds, rumbles and particles go to callbacks that write into the fixture's lists, while the
 * parent records the end event, so a test reads back what was started and in which order. The
 * callbacks point into the fixture, so the manager has to be destroyed before the fixture goes.
 */
#include "world/FXContainerManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "game/GameEvent.h"
#include "render2d/ParticleSystem.h"
#include "tests/world/WorldTestSupport.h"
#include "world/DistortionPostProcessView.h"
#include "world/GameObjectTextView.h"

namespace {

using namespace FXContainer;

// "EndSpecialEffect" as the game's scripts define it: one int attribute "effect_num".
class EndSpecialEffectEvent : public GameEvent {
 public:
  // The name has to match the one RegisterEnd registers, since the manager's event is looked up by
  // it.
  EndSpecialEffectEvent() : GameEvent(cString("EndSpecialEffect")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    // Built on the first call and then shared by all instances. "effect_num" is the sole attribute
    // and so has index 0, the index Parent reads.
    static const AttributeDescriptionListPtr list = [] {
      AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
      l->AddAttributeDescription(cString("effect_num"), AttributeValue(std::int32_t(0)),
                                 eReplicationSource(0), false, 32, 0);
      return l;
    }();
    return list;
  }
};

// A parent that records "name number" for each event.
class Parent : public worldtest::Owner {
 public:
  // An event without an int at index 0 gives a null pointer and is recorded as its name and a
  // trailing space, so it still counts as received.
  void OnEvent(boost::intrusive_ptr<GameEvent>& event) override {
    const std::int32_t* number = event->GetIntByIndex(0);
    m_received.push_back(event->GetName().ToUTF8() + " " + (number ? std::to_string(*number) : ""));
  }
  std::vector<std::string> m_received;
};

// Gives each test a fresh manager whose cue outputs are recorders. The end event class is not
// registered here, because one test needs it to be absent.
class FXContainerManagerTest : public worldtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    m_manager = FXContainerManager::GetInstance();
    FXContainerManager::CueOutputs outputs;
    outputs.playSound = [this](const cString& name) { m_cues.push_back("sound " + name.ToUTF8()); };
    // std::to_string writes a float with six decimals, so a strength of 0.5 is recorded as
    // "0.500000"; expected strings must be spelled that way.
    outputs.rumble = [this](std::int32_t pad, float strength, std::int32_t duration) {
      m_cues.push_back("rumble " + std::to_string(pad) + " " + std::to_string(strength) + " " +
                       std::to_string(duration));
    };
    outputs.createParticles = [this](const cString& name) {
      m_cues.push_back("particles " + name.ToUTF8());
      // The manager gets a weak pointer only. The strong one kept in m_systems is what stops the
      // system from expiring as soon as this callback returns.
      m_systems.push_back(
          boost::make_shared<ParticleSystem>(boost::make_shared<ParticleDescription>()));
      return boost::weak_ptr<ParticleSystem>(m_systems.back());
    };
    m_manager->SetCueOutputs(outputs);
    worldtest::AddGraphic("Spark", worldtest::Rect(0, 0, 16, 16));
  }
  void TearDown() override {
    // Goes first: the manager holds callbacks that capture this fixture, and the containers may
    // still hold objects of the world that ViewFixture::TearDown takes down.
    FXContainerManager::DestroyInstance();
    m_systems.clear();
    ViewFixture::TearDown();
  }
  boost::intrusive_ptr<Parent> MakeParent() {
    boost::intrusive_ptr<Parent> parent(new Parent());
    parent->InitAttributes();
    GameObjectManager::GetInstance()->Add(parent);
    return parent;
  }
  // Call it before the container ends; without the registered class the end sends nothing.
  void RegisterEnd() {
    EventManager::GetInstance()->RegisterEvent(cString("EndSpecialEffect"), [] {
      return boost::intrusive_ptr<GameEvent>(new EndSpecialEffectEvent());
    });
  }
  // Moves the clock by ms, then updates, then delivers. Delivery comes last so that an end event
  // sent by this update reaches the parent within the same call. Frame(0) is an update at an
  // unchanged time.
  static void Frame(std::uint32_t ms) {
    Wait(ms);
    FXContainerManager::GetInstance()->Update(std::int32_t(GameTime()));
    DeliverEvents();
  }
  // Both ids must exist: EXPECT_TRUE records a failure but does not return, and the result is
  // dereferenced either way. The lookup also fails once a container has played to its end, so
  // objects needed later must be fetched before.
  FXContainerElement& Element(std::int32_t container, std::int32_t element) {
    FXContainerData* data = m_manager->GetContainer(container);
    EXPECT_TRUE(data);
    return *FXContainerManager::FindElement(*data, element);
  }

  // Not owned; valid from SetUp until DestroyInstance in TearDown.
  FXContainerManager* m_manager = nullptr;
  std::vector<std::string> m_cues;
  std::vector<boost::shared_ptr<ParticleSystem>> m_systems;
};

// Integer results are cut to whole numbers, not rounded, which fixes many of the expected values
// below.
TEST(FXCurvesTest, IntegerCurvesFrom0To100) {
  struct Case {
    std::int32_t curve;
    int at25, at50, at75;
  };
  // The eased rows agree with sine curves cut to integers: ease out at 0.25 is sin(22.5 degrees) =
  // 0.3827, so 38, and ease in is 1 - cos(22.5 degrees) = 0.0761, so 7.
  for (const Case& c : {Case{CURVE_STEP, 100, 100, 100}, Case{CURVE_LINEAR, 25, 50, 75},
                        Case{CURVE_EASE_IN_OUT, 14, 50, 85}, Case{CURVE_EASE_IN, 7, 29, 61},
                        Case{CURVE_EASE_OUT, 38, 70, 92}, Case{CURVE_OVERSHOOT, 12, 45, 92}}) {
    SCOPED_TRACE(c.curve);
    EXPECT_EQ(FXInterpolateInt(0, 100, c.curve, 0.25f), c.at25);
    EXPECT_EQ(FXInterpolateInt(0, 100, c.curve, 0.5f), c.at50);
    EXPECT_EQ(FXInterpolateInt(0, 100, c.curve, 0.75f), c.at75);
    EXPECT_EQ(FXInterpolateInt(0, 100, c.curve, 0.0f), 0);
    // Equal ends must give that value on every curve, the overshooting one included.
    EXPECT_EQ(FXInterpolateInt(7, 7, c.curve, 0.5f), 7);
  }
  // The integer overshoot does not rise steadily to its end: it is at 100 by 0.85 and back at 99
  // by 0.95.
  EXPECT_EQ(FXInterpolateInt(0, 100, CURVE_OVERSHOOT, 0.85f), 100);
  EXPECT_EQ(FXInterpolateInt(0, 100, CURVE_OVERSHOOT, 0.95f), 99);
  // The float nearest to 0.95 lies just below it, so cutting gives 94 and not 95.
  EXPECT_EQ(FXInterpolateInt(0, 100, CURVE_LINEAR, 0.95f), 94);
  // Curve 6 is none of the six in the table, and an unknown curve yields 0 here for both number
  // types.
  EXPECT_EQ(FXInterpolateInt(0, 100, 6, 0.5f), 0);
  EXPECT_EQ(FXInterpolateFloat(0, 1, 6, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(FXInterpolateFloat(0, 1, CURVE_LINEAR, 0.25f), 0.25f);
  // A small float change has no overshoot: eased in to the end over 80 % and held.
  EXPECT_FLOAT_EQ(FXInterpolateFloat(0, 1, CURVE_OVERSHOOT, 0.8f), 1.0f);
  EXPECT_FLOAT_EQ(FXInterpolateFloat(0, 1, CURVE_OVERSHOOT, 0.95f), 1.0f);
}

// Container ids run on through duplicates and StopAll and are not handed out again: 1 and 2 are
// created, 3 is the copy, and 4 follows after everything was stopped. Element ids start afresh in
// each container and survive duplication. A failed add returns 0, which is no valid element id.
TEST_F(FXContainerManagerTest, IdsCountOnAndEveryContainerNumbersItsElementsFrom1) {
  EXPECT_EQ(m_manager->CreateContainer(100, 0), 1);
  EXPECT_EQ(m_manager->CreateContainer(100, 0), 2);
  EXPECT_EQ(m_manager->AddImage(2, cString("Spark"), 0, 0, 1, 0, 1, true, 0, 0), 1);
  EXPECT_EQ(m_manager->AddDistortion(2, 0, 0, 1), 2);
  EXPECT_EQ(m_manager->DuplicateContainer(2), 3);
  EXPECT_EQ(Element(3, 2).kind, cString("Distortion"));
  cDebugOutputCapture capture;
  EXPECT_EQ(m_manager->AddText(9, cString("f"), cString("t"), 0, 0, 1, 0, 1, true, 0, 0), 0);
  EXPECT_TRUE(capture.Contains(
      "Error: FXContainerManager::GetContainer - couldn't find container with id (9)"));
  m_manager->StopAll();
  EXPECT_EQ(m_manager->CreateContainer(100, 0), 4);
}

TEST_F(FXContainerManagerTest, RejectedKeysAreReportedAndStoredAll) {
  const std::int32_t c = m_manager->CreateContainer(1000, 0);
  const std::int32_t text =
      m_manager->AddText(c, cString("f"), cString("hi"), 5, 6, 1, 0, 1, true, 0, 0);
  cDebugOutputCapture capture;
  m_manager->AddKey(c, text, 100, KEY_VISIBILITY, 0, 0, 1, 0, 1, CURVE_STEP);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: false\n\tInvalid FXContainer::KEY_TYPE"));
  m_manager->AddIntegerKey(c, text, 200, KEY_POSITION, 50, CURVE_LINEAR);
  EXPECT_TRUE(capture.Contains("Wrong key_type for key_value type"));
  m_manager->AddFloatKey(c, text, 300, 4, 2.0f, CURVE_LINEAR);
  FXContainerElement& element = Element(c, text);
  ASSERT_EQ(element.keyframes.size(), 5u);
  EXPECT_TRUE(element.keyframes[2].visible);
  EXPECT_EQ(element.keyframes[3].keyType, KEY_POSITION);
  // The KEY_POSITION key at 200 takes part in x: from 5 at 0 to 0 at 200, the product
  // -2.5 truncated toward zero.
  EXPECT_EQ(FXContainerManager::EvaluateInt(element, KEY_X, 100), 3);
  // After 200 x stays at 0: the 50 given to the integer key was reported and did not become an x.
  EXPECT_EQ(FXContainerManager::EvaluateInt(element, KEY_X, 250), 0);
  // Removing keys spares the first one, so the element keeps its starting values.
  m_manager->RemoveKeys(c, text);
  EXPECT_EQ(element.keyframes.size(), 1u);
  EXPECT_EQ(element.keyframes[0].keyType, KEY_ALL);
  const std::int32_t ring = m_manager->AddDistortion(c, 0, 0, 1);
  m_manager->RemoveKeys(c, ring);
  // Only the KEY_X key is left while every distortion channel stays flagged: the
  // channels take the first keyframe's values after the report.
  EXPECT_EQ(FXContainerManager::EvaluateFloat(Element(c, ring), KEY_RING_WIDTH, 10), 0.0f);
  EXPECT_TRUE(capture.Contains("Found an element with NO keyframes - should not be possible"));
}

// A container of the four kinds of element on the game clock: keys applied at each update,
// cues at the first update at or after their time, nothing applied at the end time, and
// "EndSpecialEffect" with "effect_num" sent to the parent.
TEST_F(FXContainerManagerTest, PlaysItsElementsAndCuesAndTellsTheParentOfTheEnd) {
  // Registered before the container can end, or the parent would hear nothing.
  RegisterEnd();
  boost::intrusive_ptr<Parent> parent = MakeParent();
  const std::int32_t c = m_manager->CreateContainer(1000, 42);
  const std::int32_t text =
      m_manager->AddText(c, cString("Font"), cString("Boom"), 10, 20, 1, 0, 1, true, 3, 0);
  const std::int32_t image = m_manager->AddImage(c, cString("Spark"), 0, 0, 2, 0, 0.5f, true, 4, 1);
  const std::int32_t sprite =
      m_manager->AddSprite(c, cString("NoSuchSprite"), cString("Run"), 0, 0, 1, 0, 1, true, 0, 0);
  const std::int32_t ring = m_manager->AddRingDistortion(c, 1, 2, 1, 20, 30, 0.1f, 0.4f, 2);
  // The text moves 100 to the right and 200 up in 1000 ms. Key positions are relative to the place
  // given to Start, so at 250 x is 10 + 25 + 100 = 135 and y is 20 + 50 + 200 = 270.
  m_manager->AddKey(c, text, 1000, KEY_POSITION, 110, 220, 1, 0, 1, CURVE_LINEAR);
  m_manager->AddFloatKey(c, image, 1000, KEY_ALPHA, 1.0f, CURVE_LINEAR);
  m_manager->AddVisibilityKey(c, image, 500, false);
  m_manager->AddColorKey(c, image, 1000, 0, 0, 0);
  m_manager->AddFloatKey(c, ring, 1000, KEY_RING_WIDTH, 0.8f, CURVE_LINEAR);
  m_manager->AddSound(c, 0, cString("Bang"));
  m_manager->AddRumble(c, 200, 1, 0.5f, 300);
  m_manager->AddParticles(c, text, 300, cString("Smoke"), 4, 5);
  m_manager->AddParticles(c, 99, 300, cString("Nowhere"), 0, 0);

  m_manager->Start(parent, c, 100, 200);
  EXPECT_TRUE(m_manager->IsActive(c));
  EXPECT_EQ(parent->GetNumChildren(), 4) << "the sprite without its sheet spawns too";
  // Held here because the container, and with it the way to its elements, is gone after the end,
  // while the checks on the destroyed object come later.
  boost::intrusive_ptr<GameObject> textObject = Element(c, text).object;
  boost::intrusive_ptr<GameObject> imageObject = Element(c, image).object;
  ASSERT_TRUE(textObject && imageObject && Element(c, sprite).object && Element(c, ring).object);
  EXPECT_EQ(textObject->GetClassID(), ClassID("FFXT"));
  EXPECT_EQ(textObject->GetX(), 110.0f);
  EXPECT_EQ(textObject->GetY(), 220.0f);
  auto* textView = dynamic_cast<GameObjectTextView*>(textObject->GetView().get());
  ASSERT_TRUE(textView);
  EXPECT_EQ(textView->GetSortingValue(), 3);
  EXPECT_EQ(imageObject->GetView()->GetScale(), 2.0f);
  EXPECT_TRUE(imageObject->GetView()->GetFlip());
  auto* ringView =
      dynamic_cast<DistortionPostProcessView*>(Element(c, ring).object->GetView().get());
  ASSERT_TRUE(ringView);
  EXPECT_FLOAT_EQ(ringView->GetRingWidth(), 0.4f);
  EXPECT_EQ(ringView->GetSortingValue(), 1000);
  EXPECT_TRUE(m_cues.empty()) << "a cue at 0 waits for the first update";

  // No time passes, so this is the first update at time 0 and only the cue at 0 is due.
  Frame(0);
  EXPECT_EQ(m_cues, std::vector<std::string>{"sound Bang"});
  // At 250 alpha is 0.5 + 0.25 * 0.5 = 0.625, each colour channel 255 * 0.75 = 191.25, cut to
  // 0xBF, and the ring width 0.4 + 0.25 * 0.4 = 0.5. The rumble set for 200 fires now, at the
  // first update past its time.
  Frame(250);
  EXPECT_EQ(textObject->GetX(), 135.0f);
  EXPECT_EQ(textObject->GetY(), 270.0f);
  EXPECT_NEAR(imageObject->GetView()->GetAlpha(), 0.625f, 0.01f);
  EXPECT_EQ(imageObject->GetView()->GetColor() & 0xFFFFFFu, 0xBFBFBFu);
  EXPECT_FLOAT_EQ(ringView->GetRingWidth(), 0.5f);
  EXPECT_EQ(m_cues.size(), 2u);
  Frame(50);
  ASSERT_EQ(m_cues.size(), 3u) << "an element that does not exist starts nothing";
  EXPECT_EQ(m_cues[1], "rumble 1 0.500000 300");
  EXPECT_EQ(m_cues[2], "particles Smoke");
  EXPECT_EQ(m_systems.size(), 1u);
  Frame(200);
  EXPECT_EQ(imageObject->GetView()->GetAlpha(), 0.0f) << "invisible from 500 on";
  // Time 999, the last millisecond before the end: x is 10 + 99.9, cut to 109, plus the start
  // offset of 100.
  Frame(499);
  EXPECT_EQ(textObject->GetX(), 209.0f);
  EXPECT_TRUE(parent->m_received.empty());
  Frame(1);
  // Applying the key at 1000 would have given 210.
  EXPECT_EQ(textObject->GetX(), 209.0f) << "the end time applies nothing";
  EXPECT_EQ(textObject->GetGOID(), -1);
  EXPECT_FALSE(m_manager->IsActive(c));
  EXPECT_EQ(parent->m_received, std::vector<std::string>{"EndSpecialEffect 42"});
  cDebugOutputCapture capture;
  m_manager->Start(parent, c, 0, 0);
  EXPECT_TRUE(capture.Contains("couldn't find container with id (1)")) << "played once";
}

// Key times at the ends of the int32 range: they are held at the engine's time bound,
// which keeps the middle of the segment in the middle, and the fraction is worked out
// without overflow. Shortly after the start x is about half way from 0 to 1000.
TEST_F(FXContainerManagerTest, KeyTimesAtTheIntLimitsKeepTheirSegment) {
  boost::intrusive_ptr<Parent> parent = MakeParent();
  const std::int32_t c = m_manager->CreateContainer(100000, 0);
  const std::int32_t text =
      m_manager->AddText(c, cString("Font"), cString("Key"), 0, 0, 1, 0, 1, true, 0, 0);
  // Opened before the keys are added, since the time is held, and reported, when a key is added
  // and not when it is played.
  cDebugOutputCapture capture;
  m_manager->AddKey(c, text, -2147483647, KEY_X, 0, 0, 1, 0, 1, CURVE_LINEAR);
  m_manager->AddKey(c, text, 2147483647, KEY_X, 1000, 0, 1, 0, 1, CURVE_LINEAR);
  EXPECT_TRUE(capture.Contains("time 2147483647 held at"));
  m_manager->Start(parent, c, 0, 0);
  Frame(300);
  const boost::intrusive_ptr<GameObject> object = Element(c, text).object;
  ASSERT_TRUE(object);
  EXPECT_NEAR(object->GetX(), 500.0f, 1.0f);
}

// A particle cue keeps the low 16 bits of its offsets; positions are held at the bound of
// the engine's positions.
TEST_F(FXContainerManagerTest, CueOffsetsKeepTheirLowBitsAndPositionsAreHeld) {
  const std::int32_t c = m_manager->CreateContainer(1000, 0);
  // The smallest int32 is written as a difference because 2147483648 on its own does not fit an
  // int.
  const std::int32_t text = m_manager->AddText(c, cString("Font"), cString("Far"), 2147483647,
                                               -2147483647 - 1, 1, 0, 1, true, 0, 0);
  m_manager->AddParticles(c, text, 0, cString("Smoke"), 70000, -70000);
  m_manager->AddParticles(c, text, 0, cString("Smoke"), 0, 0);
  // Cues are addressed from 0, unlike elements, so 1 changes the second cue. As signed 16-bit
  // values 65535 becomes -1 and 32768 becomes -32768.
  m_manager->ChangeParticles(c, 1, cString("Fire"), 0, 65535, 32768, text);
  FXContainerData* data = m_manager->GetContainer(c);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->particleCues[0].x, 70000 - 65536);
  EXPECT_EQ(data->particleCues[0].y, -70000 + 65536);
  EXPECT_EQ(data->particleCues[1].x, -1);
  EXPECT_EQ(data->particleCues[1].y, -32768);
  const FXKeyframe& first = Element(c, text).keyframes.front();
  EXPECT_EQ(first.x, checked::kCoordinateLimit);
  EXPECT_EQ(first.y, -checked::kCoordinateLimit);
}

TEST_F(FXContainerManagerTest, StartingARunningContainerChangesNothing) {
  const std::int32_t c = m_manager->CreateContainer(500, 0);
  m_manager->AddImage(c, cString("Spark"), 0, 0, 1, 0, 1, true, 0, 0);
  m_manager->Start(MakeParent(), c, 0, 0);
  const std::int32_t start = m_manager->GetContainer(c)->startTime;
  Wait(100);
  // The second Start names a different parent, yet the running container keeps its start time
  // instead of beginning again.
  m_manager->Start(MakeParent(), c, 0, 0);
  EXPECT_EQ(m_manager->GetContainer(c)->startTime, start);
  const std::int32_t zero = m_manager->CreateContainer(0, 0);
  m_manager->Start(MakeParent(), zero, 0, 0);
  // 100 ms into its 500, the first container must outlive this update, which ends the one with
  // duration 0.
  Frame(0);
  EXPECT_FALSE(m_manager->IsActive(zero)) << "duration 0 ends at the first update";
  EXPECT_TRUE(m_manager->IsActive(c));
}

// A duplicate made while its source runs holds none of the source's objects: stopping it
// before it ever started leaves the source playing, and it replays on its own.
TEST_F(FXContainerManagerTest, ADuplicateReplaysWhileItsSourceRuns) {
  boost::intrusive_ptr<Parent> parent = MakeParent();
  const std::int32_t source = m_manager->CreateContainer(1000, 0);
  const std::int32_t image =
      m_manager->AddImage(source, cString("Spark"), 0, 0, 1, 0, 1, true, 0, 0);
  m_manager->AddKey(source, image, 1000, KEY_X, 100, 0, 1, 0, 1, CURVE_LINEAR);
  m_manager->Start(parent, source, 0, 0);
  boost::intrusive_ptr<GameObject> object = Element(source, image).object;
  // Both copies are taken while the source is running, the moment when its live object could be
  // carried over into them.
  const std::int32_t spare = m_manager->DuplicateContainer(source);
  const std::int32_t replay = m_manager->DuplicateContainer(source);
  EXPECT_FALSE(Element(replay, image).object);
  m_manager->Stop(spare, true);
  EXPECT_NE(object->GetGOID(), -1) << "the source's object lives on";
  Frame(500);
  EXPECT_EQ(object->GetX(), 50.0f);
  m_manager->Start(parent, replay, 0, 0);
  EXPECT_NE(Element(replay, image).object, object);
  // The two run on separate start times: the source is at 750 of 1000, so x is 75, and the replay,
  // started at 500, is at 250, so x is 25.
  Frame(250);
  EXPECT_EQ(object->GetX(), 75.0f);
  EXPECT_EQ(Element(replay, image).object->GetX(), 25.0f);
  // One object from the source and one from the replay; the spare copy never started and added
  // none.
  EXPECT_EQ(parent->GetNumChildren(), 2);
}

// Scripts that define no "EndSpecialEffect": the event m_manager reports the name and the
// end sends nothing. A container started without a parent spawns free objects, runs its
// cues and tells nobody.
TEST_F(FXContainerManagerTest, EndsWithoutAnEventClassOrAParent) {
  boost::intrusive_ptr<Parent> parent = MakeParent();
  const std::int32_t c = m_manager->CreateContainer(100, 7);
  m_manager->AddImage(c, cString("Spark"), 0, 0, 1, 0, 1, true, 0, 0);
  m_manager->Start(parent, c, 0, 0);
  Frame(100);
  EXPECT_FALSE(m_manager->IsActive(c));
  EXPECT_TRUE(parent->m_received.empty());

  // The class exists from here on, so the silence in the second half is due to the missing parent
  // alone.
  RegisterEnd();
  const std::int32_t free = m_manager->CreateContainer(100, 7);
  const std::int32_t image = m_manager->AddImage(free, cString("Spark"), 3, 4, 1, 0, 1, true, 0, 0);
  m_manager->AddSound(free, 10, cString("Ping"));
  m_manager->Start(boost::intrusive_ptr<GameObject>(), free, 10, 10);
  EXPECT_EQ(Element(free, image).object->GetX(), 13.0f);
  // The cue set for 10 is played although there is no parent; the next 50 ms bring the container
  // to its end at 100.
  Frame(50);
  EXPECT_EQ(m_cues, std::vector<std::string>{"sound Ping"});
  Frame(50);
  EXPECT_FALSE(m_manager->IsActive(free));
  EXPECT_TRUE(parent->m_received.empty());
}

TEST_F(FXContainerManagerTest, StopAllSendsNothingAndAnObjectDestroyedWithItsParentIsSkipped) {
  RegisterEnd();
  boost::intrusive_ptr<Parent> parent = MakeParent();
  const std::int32_t c = m_manager->CreateContainer(1000, 5);
  const std::int32_t image = m_manager->AddImage(c, cString("Spark"), 0, 0, 1, 0, 1, true, 0, 0);
  m_manager->AddKey(c, image, 1000, KEY_X, 100, 0, 1, 0, 1, CURVE_LINEAR);
  m_manager->Start(parent, c, 0, 0);
  boost::intrusive_ptr<GameObject> object = Element(c, image).object;
  // Destroyed behind the container's back while it is still running. The local pointer keeps the
  // object readable for the check below.
  GameObjectManager::GetInstance()->DestroyObject(object);
  // At 500 a live object would have been moved to x 50; this one has to stay at 0.
  Frame(500);
  EXPECT_EQ(object->GetX(), 0.0f);
  m_manager->StopAll();
  // Delivered before the check, so that an end event merely waiting in the queue would be noticed.
  DeliverEvents();
  EXPECT_TRUE(parent->m_received.empty());
  EXPECT_FALSE(m_manager->IsActive(c));
}

}  // namespace
