// The game world menu: coordinates, the draw order and picking, pointer moves and clicks
// over its pad turned into cursor events, the shadow pass, and the end of its world with
// the menu (also after the object manager has gone, and for icons that outlive it).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Debug.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/FXContainerObject.h"
#include "game/GameObjectManager.h"
#include "game/SaveGame.h"
#include "menus/IGameMenu.h"
#include "render2d/AssetSystem.h"
#include "tests/support/Paths.h"
#include "tests/ui/RecordingWindows.h"
#include "tests/world/WorldTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Desktop.h"
#include "ui/OrinInterface.h"
#include "ui/Pad.h"
#include "ui/StaticIcon.h"
#include "world/GameObjectViewManager.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/distortion_effect.h"
#include "zorn/environment.h"
#include "zorn/postprocess.h"

namespace {

using Log = std::vector<std::string>;

// A view of a fixed box around its owner that writes down every draw: its name, where
// and with which camera ("shadow" for the flagged one). It draws flat, or through the
// camera as a model does.
class BoxView : public GameObjectView {
 public:
  BoxView(std::string name, Log* log, bool throughCamera = false)
      : m_name(std::move(name)), m_log(log), m_throughCamera(throughCamera) {
    m_bounds = FloatRect(-10.0f, -10.0f, 20.0f, 20.0f);
  }
  bool DrawsThroughCamera() const override { return m_throughCamera; }
  void Draw(const orin::math::vector2s& origin, const FloatRect&,
            const boost::shared_ptr<zorn::camera>& camera) override {
    m_log->push_back(m_name + "@" + std::to_string(origin.x) + "," + std::to_string(origin.y) +
                     (camera && camera->is_shadow_camera() ? " shadow" : ""));
  }
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t) override {}
  void UpdateBounds() override {}

 private:
  std::string m_name;
  Log* m_log;
  bool m_throughCamera;
};

// An object of the manager that writes down the cursor events it receives.
class Target : public test::NamedObject {
 public:
  Target(std::string name, Log* log) : NamedObject(name.c_str()), m_name(name), m_log(log) {}
  void OnEvent(boost::intrusive_ptr<GameEvent>& event) override {
    std::string line = m_name + " <- " + event->GetName().ToUTF8();
    const boost::weak_ptr<GameObject>* object =
        event->GetGameObjectByIndex(event->GetAttributeIndex(cString("object")));
    if (object) {
      boost::intrusive_ptr<GameObject> locked = LockGameObject(*object);
      line += " " + (locked ? static_cast<Target*>(locked.get())->m_name : std::string("none"));
    }
    if (event->HasAttribute(cString("up")))
      line += boost::get<bool>(event->GetAttribute(cString("up"))) ? " up" : " down";
    m_log->push_back(line);
  }
  std::string m_name;

 private:
  Log* m_log;
};

// A graphics facade that writes down the shadow-pass switches.
class ShadowGraphics : public worldtest::RecordingGraphics {
 public:
  void SetShadowPass(bool on) override { m_lines.push_back(on ? "shadow on" : "shadow off"); }
};

const char* kScreen = R"(<Menu width="1366" height="768" modal="no">
  <Icon name="WorldWorldIcon" x="100" y="50" width="400" height="200"/>
  <Pad name="WorldWorldPad" id="3" x="100" y="50" width="400" height="200"/>
  <Button name="other" id="9" x="600" y="50" width="50" height="50"/>
</Menu>)";

class IGameMenuTest : public worldtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(true);
    CursorEvent::RegisterAll();
    zorntest::WriteFile("Assets/Screens/World.xml", kScreen);
  }
  void TearDown() override {
    m_menu.reset();
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(false);
    zorn::get_device(0).reset();
    ViewFixture::TearDown();
  }

  boost::intrusive_ptr<Target> Make(const std::string& name, float x, float y, int32_t sorting = 0,
                                    bool throughCamera = false) {
    boost::intrusive_ptr<Target> object(new Target(name, &m_events));
    object->InitAttributes();
    object->SetPos(x, y);
    GameObjectManager::GetInstance()->Add(object);
    auto view = boost::make_shared<BoxView>(name, &m_draws, throughCamera);
    view->SetSortingValue(sorting);
    object->SetView(view);
    return object;
  }
  // A menu over the screen whose world is "world" at (0, 0) without a view.
  void OpenMenu() {
    m_menu.reset(new IGameMenu());
    m_menu->Initialize(cString("Assets/Screens/World.xml"));
    m_world.reset(new Target("world", &m_events));
    m_world->InitAttributes();
    GameObjectManager::GetInstance()->Add(m_world);
    m_menu->SetWorld(m_world);
    ASSERT_EQ(m_menu->Open(0, 0), 0);
  }
  void Add(const boost::intrusive_ptr<GameObject>& child) { m_world->AddChild(child); }
  Log Events() {
    DeliverEvents();
    Log taken;
    taken.swap(m_events);
    return taken;
  }
  Log Draws() {
    Log taken;
    taken.swap(m_draws);
    return taken;
  }

  Log m_events;
  Log m_draws;
  std::unique_ptr<IGameMenu> m_menu;
  boost::intrusive_ptr<Target> m_world;
};

TEST_F(IGameMenuTest, WorldAndScreenCoordinatesTurnAroundTheIconsLowerLeftCorner) {
  OpenMenu();
  EXPECT_EQ(m_menu->ConvertWorldCoordsToScreenCoords(10, 20), orin::math::vector2s(110, 230));
  EXPECT_EQ(m_menu->ConvertScreenCoordsToWorldCoords(110, 230), orin::math::vector2s(10, 20));
  boost::intrusive_ptr<Target> object = Make("a", 10.9f, -20.9f);
  EXPECT_EQ(m_menu->ConvertGameObjectToScreenCoords(object), orin::math::vector2s(110, 270));
  // The view offset scrolls the world: right and up.
  m_menu->SetViewOffset(5, 7);
  EXPECT_EQ(m_menu->ConvertWorldCoordsToScreenCoords(10, 20), orin::math::vector2s(115, 223));
  EXPECT_EQ(m_menu->ConvertScreenCoordsToWorldCoords(115, 223), orin::math::vector2s(10, 20));
}

TEST_F(IGameMenuTest, LowerObjectsAndLowerSortingValuesAreDrawnLastAndPicked) {
  OpenMenu();
  boost::intrusive_ptr<Target> high = Make("high", 50.0f, 10.0f);
  boost::intrusive_ptr<Target> low = Make("low", 52.0f, 5.0f);
  boost::intrusive_ptr<Target> back = Make("back", 51.0f, 0.0f, 5);
  boost::intrusive_ptr<Target> deep = Make("deep", 300.0f, 100.0f);
  Add(high);
  Add(low);
  Add(back);
  high->AddChild(deep);
  // One overlay in view, one far outside the icon's area.
  high->AddOverlay(cString("near"), boost::make_shared<BoxView>("near", &m_draws), 20.0f, 20.0f);
  high->AddOverlay(cString("far"), boost::make_shared<BoxView>("far", &m_draws), 5000.0f, 0.0f);
  for (auto& object : {high, low, back, deep}) object->SetCursorInteract(true);

  ASSERT_NE(m_menu->GetWorldIcon(), nullptr);
  m_menu->GetWorldIcon()->xMessage_Draw();
  // Origin (100, 250): the higher sorting value first, then from the highest y down; the
  // overlay at its offset, ordered by its owner's y (the reversed stable sort puts it
  // before its owner).
  EXPECT_EQ(Draws(),
            (Log{"back@100,250", "deep@100,250", "near@120,230", "high@100,250", "low@100,250"}));

  // All three direct children hold world (51, 7); the deeper descendant is never picked.
  const orin::math::vector2s screen = m_menu->ConvertWorldCoordsToScreenCoords(51, 7);
  EXPECT_EQ(m_menu->ConvertScreenCoordsToGameObject(screen.x, screen.y), low);
  low->SetCursorInteract(false);
  EXPECT_EQ(m_menu->ConvertScreenCoordsToGameObject(screen.x, screen.y), high);
  const orin::math::vector2s empty = m_menu->ConvertWorldCoordsToScreenCoords(200, 150);
  EXPECT_EQ(m_menu->ConvertScreenCoordsToGameObject(empty.x, empty.y), m_world);
}

// Overlay offsets from a script far beyond the int range (and NaN) are held at the bound
// of the engine's positions where they are set: the world is drawn without overflow and
// the overlays, far outside the icon's area, are not drawn.
TEST_F(IGameMenuTest, OverlaysFarBeyondTheIntRangeAreHeldAndNotDrawn) {
  OpenMenu();
  boost::intrusive_ptr<Target> object = Make("a", 10.0f, 10.0f);
  Add(object);
  cDebugOutputCapture capture;
  object->AddOverlay(cString("far"), boost::make_shared<BoxView>("far", &m_draws), 1e30f, 0.0f);
  object->AddOverlay(cString("low"), boost::make_shared<BoxView>("low", &m_draws), 0.0f, -1e30f);
  object->AddOverlay(cString("nan"), boost::make_shared<BoxView>("nan", &m_draws),
                     std::numeric_limits<float>::quiet_NaN(), 0.0f);
  EXPECT_TRUE(capture.Contains("held at")) << capture.GetText();
  m_menu->GetWorldIcon()->xMessage_Draw();
  EXPECT_EQ(Draws(), (Log{"nan@100,250", "a@100,250"}));
}

// A chain of a million objects, each the only child of the one before, hung in the
// world: it is drawn, updated, saved and read back, and destroyed, and a chain that
// nothing destroys is freed when its last holder lets it go. No walk takes a call frame
// a level.
TEST_F(IGameMenuTest, AMillionDeepChainDrawsUpdatesSavesLoadsAndIsDestroyed) {
  constexpr int kDepth = 1000000;
  OpenMenu();
  GameObjectManager* objects = GameObjectManager::GetInstance();
  const int before = objects->GetNumObjects();
  const auto chain = [&](bool managed) {
    boost::intrusive_ptr<GameObject> top(new FXContainerObject()), last = top;
    if (managed) objects->Add(top);
    for (int i = 1; i < kDepth; ++i) {
      boost::intrusive_ptr<GameObject> next(new FXContainerObject());
      if (managed) objects->Add(next);
      last->AddChild(next);
      last = next;
    }
    return std::make_pair(top, last);
  };
  const auto depth = [](boost::intrusive_ptr<GameObject> object) {
    int levels = 1;
    for (; object->GetNumChildren() == 1; ++levels) object = object->GetChild(0);
    return levels;
  };
  auto [top, deepest] = chain(true);
  Add(top);
  deepest->SetView(boost::make_shared<BoxView>("deepest", &m_draws));

  m_menu->GetWorldIcon()->xMessage_Draw();
  EXPECT_EQ(Draws(), Log{"deepest@100,250"});
  Wait(16);
  objects->Update(GameTime());

  const boost::shared_ptr<SaveGame> save = boost::make_shared<SaveGame>(cString("Deep"), 1);
  save->AddObject(top);
  ASSERT_TRUE(save->WriteObjects());
  SaveGame::ObjectList loaded;
  ASSERT_TRUE(save->ReadObjects(loaded));
  ASSERT_EQ(loaded.size(), std::size_t(kDepth));
  EXPECT_EQ(depth(loaded.front()), kDepth);
  EXPECT_EQ(objects->GetNumObjects(), before + 2 * kDepth);

  objects->DestroyObject(loaded.front());
  EXPECT_TRUE(loaded.back()->IsDestroyed());
  loaded.clear();
  objects->DestroyObject(top);
  EXPECT_TRUE(deepest->IsDestroyed());
  EXPECT_EQ(objects->GetNumObjects(), before);
  deepest.reset();
  top.reset();
  EXPECT_EQ(m_world->GetNumChildren(), 0);

  // Outside the manager, freed with the last reference to its top.
  auto unmanaged = chain(false);
  const boost::intrusive_ptr<GameObject> bottom = unmanaged.second;
  unmanaged = {};
  EXPECT_FALSE(bottom->GetParent()) << "its parent is gone";
}

TEST_F(IGameMenuTest, PointerMovesAndClicksOverThePadBecomeCursorEvents) {
  OpenMenu();
  EXPECT_EQ(Events(), Log{"world <- CursorEntered world"});
  EXPECT_EQ(m_menu->GetSelectedObject(), m_world);
  boost::intrusive_ptr<Target> object = Make("thing", 50.0f, 50.0f);
  object->SetCursorInteract(true);
  Add(object);

  // Empty space, then onto the object at world (50, 50) = screen (150, 200).
  OrinInterface::OnMouseMove(300, 100);
  EXPECT_EQ(Events(), Log{});
  OrinInterface::OnMouseMove(151, 201);
  EXPECT_EQ(Events(), (Log{"world <- CursorExited world", "thing <- CursorEntered thing",
                           "world <- CursorEntered thing"}));
  EXPECT_EQ(m_menu->GetSelectedObject(), object);

  OrinInterface::OnMouseLeftDown(151, 201);
  OrinInterface::OnMouseLeftUp(151, 201);
  EXPECT_EQ(Events(), (Log{"thing <- CursorAction thing down", "world <- CursorAction thing down",
                           "thing <- CursorAction thing up", "world <- CursorAction thing up"}));

  // Another widget's click sends nothing.
  OrinInterface::OnMouseMove(620, 60);
  Events();
  OrinInterface::OnMouseLeftDown(620, 60);
  OrinInterface::OnMouseLeftUp(620, 60);
  EXPECT_EQ(Events(), Log{});
  EXPECT_EQ(m_menu->OnMouseLeftButton(9, 1, 1, 1), 0);

  // A destroyed selected object is no object and hears nothing more: the world is under
  // the pointer again.
  OrinInterface::OnMouseMove(151, 201);
  Events();
  GameObjectManager::GetInstance()->DestroyObject(object);
  EXPECT_EQ(m_menu->GetSelectedObject(), nullptr);
  EXPECT_EQ(m_menu->OnMouseLeftButton(3, 51, 151, 0), 1);
  EXPECT_EQ(Events(), (Log{"world <- CursorEntered world", "world <- CursorAction world down"}));
}

TEST_F(IGameMenuTest, AnEnabledSpotlightDrawsTheWorldFromTheLightFirst) {
  ShadowGraphics graphics;
  zorn::get_device(0).reset(new zorn::device());
  OpenMenu();
  Add(Make("a", 0.0f, 0.0f));
  zorn::abstract_environment& environment = *zorn::get_device(0)->current_environment();

  // A perspective camera without a spotlight: one pass.
  m_menu->SetCameraPerspective(true);
  m_menu->BuildShadowCameraFromLight(nullptr);
  EXPECT_EQ(Draws(), Log{"a@100,250"});
  // A spotlight that is switched off does not count; an orthographic camera makes no pass.
  environment.light(4)->m_type = zorn::abstract_light::spotlight;
  m_menu->BuildShadowCameraFromLight(nullptr);
  EXPECT_EQ(Draws(), Log{"a@100,250"});
  environment.set_light_enabled(4, true);
  m_menu->SetCameraPerspective(false);
  m_menu->BuildShadowCameraFromLight(nullptr);
  EXPECT_EQ(Draws(), Log{"a@100,250"});
  EXPECT_EQ(graphics.m_lines, Log{});

  // From the light only what draws through the camera (a model) is drawn; the flat views,
  // the world's own among them, are drawn once, in the world pass.
  Add(Make("model", 0.0f, 0.0f, 1, true));
  m_world->SetView(boost::make_shared<BoxView>("ground", &m_draws));
  environment.light(4)->m_position = orin::math::vector3f(1.0f, 2.0f, 3.0f);
  environment.light(4)->m_direction = orin::math::vector3f(4.0f, 5.0f, 6.0f);
  m_menu->SetCameraPerspective(true);
  m_menu->BuildShadowCameraFromLight(nullptr);
  EXPECT_EQ(Draws(), (Log{"model@100,250 shadow", "ground@100,250", "model@100,250", "a@100,250"}));
  EXPECT_EQ(graphics.m_lines, (Log{"shadow on", "shadow off"}));
  EXPECT_TRUE(environment.camera()->is_shadow_camera());
  EXPECT_FALSE(m_menu->GetCamera()->is_shadow_camera());
}

// The demo's world screen on the null device, drawn as the frame renderer draws a frame
// (the post-process pass runs where its icon is drawn, with a ring distortion listed each
// frame): once the first frame has made what it needs, a frame makes nothing on the
// device. The pass made a client-size texture for its copy of the scene in every frame.
TEST_F(IGameMenuTest, AWorldFrameAfterTheFirstMakesNoTexture) {
  zorntest::PostprocessDevice postprocess;
  std::ifstream demoScreen(std::string(vantrelltest::SourceDir()) +
                           "/demo/Assets/Screens/World.xml");
  const std::string screen((std::istreambuf_iterator<char>(demoScreen)),
                           std::istreambuf_iterator<char>());
  ASSERT_NE(screen.find("post_process"), std::string::npos);
  zorntest::WriteFile("Assets/Screens/World.xml", screen);
  OpenMenu();
  Add(Make("a", 0.0f, 0.0f));
  auto frame = [&] {
    zorn::get_device(0)->begin_scene();
    xGetSpriteBatcher()->BeginFrame();
    xGetSpriteBatcher()->BeginBatch();
    zorn::postprocess::effects.push_back(
        zorn::postprocess::create_effect(cString("distortion"), cString("ring")));
    cDesktop::GetInstance()->Draw();
    xGetSpriteBatcher()->EndBatch();
    zorn::get_device(0)->end_scene();
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
  };
  m_device.ClearCalls();
  frame();
  EXPECT_EQ(m_device.Calls("CreateTexture").size(), 1u);
  m_device.ClearCalls();
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(m_device.Calls("Create"), std::vector<std::string>{});
  // The frames did draw the world and pass it through the effects.
  EXPECT_EQ(Draws(), (Log{"a@0,768", "a@0,768", "a@0,768", "a@0,768"}));
  EXPECT_EQ(m_device.Calls("StretchRect").size(), 3u);
}

TEST_F(IGameMenuTest, DestroyingTheMenuDestroysItsWorldTree) {
  OpenMenu();
  boost::intrusive_ptr<Target> child = Make("child", 0.0f, 0.0f);
  boost::intrusive_ptr<Target> grandchild = Make("grandchild", 0.0f, 0.0f);
  Add(child);
  child->AddChild(grandchild);
  m_menu.reset();
  EXPECT_TRUE(m_world->IsDestroyed());
  EXPECT_TRUE(child->IsDestroyed());
  EXPECT_TRUE(grandchild->IsDestroyed());
  EXPECT_EQ(GameObjectManager::GetInstance()->GetNumObjects(), 0);
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), nullptr);
}

TEST_F(IGameMenuTest, AMenuOutlivingTheObjectManagerOnlyLetsItsWorldGo) {
  OpenMenu();
  Add(Make("child", 0.0f, 0.0f));
  worldtest::ShutDownGameServices();
  m_menu.reset();
  EXPECT_FALSE(Singleton<GameObjectManager>::HasInstance());
}

TEST_F(IGameMenuTest, AnIconShowingTheWorldOfAFreedMenuDrawsNothing) {
  OpenMenu();
  Add(Make("a", 0.0f, 0.0f));
  GraphicAsset* image =
      AssetSystem::GetInstance()->GetAsset<GraphicAsset>(cString("WorldWorldImg"));
  ASSERT_NE(image, nullptr);
  SpriteDrawInfo info;
  info.SetDestRectF(0.0f, 0.0f, 10.0f, 10.0f);
  image->Draw(info);
  EXPECT_EQ(Draws(), Log{"a@100,250"});

  m_menu.reset();
  image->Draw(info);
  EXPECT_EQ(Draws(), Log{});

  // A new menu of that name takes the graphic over.
  OpenMenu();
  Add(Make("b", 0.0f, 0.0f));
  image->Draw(info);
  EXPECT_EQ(Draws(), Log{"b@100,250"});
}

// An index entry whose name shares the hash of the world graphic's name: the graphic is
// refused by the table, reported and freed there, once; the world's icon then shows
// nothing, and the menu opens and draws on.
TEST_F(IGameMenuTest, AWorldGraphicRefusedByTheTableIsReportedAndFreedOnce) {
  ASSERT_EQ(xHashAssetName(cString(u"shPa4q")), xHashAssetName(cString(u"WorldWorldImg")));
  zorntest::WriteFile("Assets/Index.xml", "<Assets><Color tag=\"shPa4q\" red=\"1\"/></Assets>");
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  cDebugOutputCapture capture;
  OpenMenu();
  Add(Make("a", 0.0f, 0.0f));
  EXPECT_TRUE(capture.Contains("Duplicate asset already exists for name: WorldWorldImg!"))
      << capture.GetText();
  EXPECT_EQ(AssetSystem::GetInstance()->FindAsset(cString(u"WorldWorldImg")), nullptr);
  auto* icon = dynamic_cast<cStaticIcon*>(m_menu->FindChild(cString(u"WorldWorldIcon")));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->GetGraphic(), nullptr);
  m_menu->xMessage_Draw();
  EXPECT_EQ(Draws(), Log{});
  const Asset* entry = AssetSystem::GetInstance()->FindAsset(cString(u"shPa4q"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetType(), Asset::ASSET_COLOR);
}

// A thing of the world shows a one-tile map whose tile is the world's own image: drawing
// the world draws the map, which draws the world again. The inner draw is cut (the world is
// drawn once, its other things with it) and reported once, however often it is drawn. The
// world of another menu shown the same way is drawn inside this one.
TEST_F(IGameMenuTest, AWorldDrawnInsideItselfIsDrawnOnceAndReportedOnce) {
  zorntest::WriteFile("Assets/Screens/Other.xml", R"(<Menu width="1366" height="768" modal="no">
  <Icon name="OtherWorldIcon" x="0" y="0" width="100" height="100"/>
  <Pad name="OtherWorldPad" x="0" y="0" width="100" height="100"/>
</Menu>)");
  OpenMenu();
  IGameMenu other;
  other.Initialize(cString("Assets/Screens/Other.xml"));
  boost::intrusive_ptr<Target> otherWorld(new Target("otherWorld", &m_events));
  otherWorld->InitAttributes();
  GameObjectManager::GetInstance()->Add(otherWorld);
  other.SetWorld(otherWorld);
  ASSERT_EQ(other.Open(0, 0), 0);
  boost::intrusive_ptr<Target> inOther = Make("b", 0.0f, 0.0f);
  otherWorld->AddChild(inOther);

  for (const char* tile : {"WorldWorldImg", "OtherWorldImg"}) {
    worldtest::WriteMap(tile, std::string("<Map width=\"48\" height=\"48\"><Layer rows=\"1\" "
                                          "columns=\"1\" width=\"48\" height=\"48\" scroll_x=\"1\" "
                                          "scroll_y=\"1\">"
                                          "<Segment graphic=\"") +
                                  tile + "\"/></Layer></Map>");
  }
  boost::intrusive_ptr<Target> a = Make("a", 10.0f, 10.0f);
  Add(a);
  boost::intrusive_ptr<Target> self = Make("self", 0.0f, 0.0f);
  self->SetView(
      GameObjectViewManager::GetInstance()->Construct(cString(u"Map"), cString(u"WorldWorldImg")));
  Add(self);
  boost::intrusive_ptr<Target> shows = Make("shows", 0.0f, 0.0f);
  shows->SetView(
      GameObjectViewManager::GetInstance()->Construct(cString(u"Map"), cString(u"OtherWorldImg")));
  Add(shows);
  // The other world shows this one: this world inside the other inside this one is cut.
  boost::intrusive_ptr<Target> back = Make("back", 0.0f, 0.0f);
  back->SetView(
      GameObjectViewManager::GetInstance()->Construct(cString(u"Map"), cString(u"WorldWorldImg")));
  otherWorld->AddChild(back);

  cDebugOutputCapture capture;
  for (int frame = 0; frame < 3; ++frame) {
    m_menu->GetWorldIcon()->xMessage_Draw();
    const Log drawn = Draws();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "a@100,250"), 1) << frame;
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "b@0,100"), 1) << frame;
  }
  EXPECT_EQ(capture.CountAsserts(), 1) << capture.GetText();
  EXPECT_TRUE(capture.Contains("World: its world is drawn inside itself")) << capture.GetText();
  other.Close();
}

}  // namespace
