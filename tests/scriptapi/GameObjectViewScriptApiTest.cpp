// The view family from Lua: views built by type name, cast to their kinds (nil for
// another kind), changed and read; who owns a view a script holds and what a handle kept
// past its view's end does; errors in the script functions views call while they draw and
// in the handlers of the events they raise.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "foundation/ArchiveSystem.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "render2d/ParticleRenderer.h"
#include "render2d/SpriteManager.h"
#include "script/LuaHost.h"
#include "scriptapi/GameObjectViewHandle.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaChunks.h"
#include "tests/scriptapi/LuaWorldTestSupport.h"
#include "tests/scriptapi/NullDrawLuaSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "tests/zorn/ModelTestSupport.h"
#include "world/DistortionPostProcessView.h"
#include "world/GameObjectLineView.h"
#include "world/GameObjectModel3DView.h"
#include "world/GameObjectTextView.h"
#include "world/GameObjectViewManager.h"
#include "zorn/BitmapCache.h"
#include "zorn/abstract_model.h"
#include "zorn/distortion_effect.h"
#include "zorn/models.h"
#include "zorn/postprocess.h"
#include "zorn/renderable_object.h"
#include "zorn/resource_holder.h"
#include "zorn/skeletal_model.h"
#include "zorn/texture_cache.h"

namespace {

// The Lua host with the game-object, view, stencil and drawing families, a script class
// "Crate" that notes the animations it hears of, a sprite "Spin" and a model "Box" in the
// working folder, and the sprite batcher of the null device.
class GameObjectViewScriptApiTest : public NullDrawLuaTest {
 protected:
  void SetUp() override {
    NullDrawLuaTest::SetUp();
    m_clock.reset(new modeltest::ManualClock());
    worldtest::WriteSprite("Spin", 32, 8,
                           "  <Animation name=\"spin\" directions=\"1\">\n"
                           "    <Position x=\"0\" y=\"0\" width=\"8\" height=\"8\"/>\n"
                           "    <Frame index=\"0\" duration=\"100\"/>\n"
                           "  </Animation>\n");
    smf::Model box = modeltest::Skeleton(2, 3);
    box.name = "Box";
    smf::Mesh mesh;
    mesh.name = "body";
    mesh.material = "mat";
    modeltest::AddTriangle(mesh, 0, 1, 1);
    box.meshes.push_back(mesh);
    smf::Material material;
    material.name = "mat";
    box.materials.push_back(material);
    modeltest::WriteModel("Box_smf", box);

    OpenLuaWorld(m_L);
    RegisterGameObjectViewScriptApi(m_L);
    RegisterStencilScriptApi(m_L);
    RegisterGraphicsScriptApi(m_L);
    Run(R"(
      class 'Crate' (GameObject)
      function Crate:__init(id) GameObject.__init(self, id) end
      Crate.AttributeDescriptions = AttributeDescriptionList()
      function Crate:OnEventAnimationFinished(event)
        heard = (heard or 0) + 1
        if heard == 1 then error('handler broke') end
      end
      function ConstructFromClassID(id)
        if id == 'CRAT' then return Crate(id) end
      end
    )");
  }
  void TearDown() override {
    // Everything that holds Lua functions or views goes before the Lua state.
    CloseLuaWorld();
    xShutdownAssetSystem();
    LuaHostTest::TearDown();
    GameObjectViewManager::DestroyInstance();
    SpriteManager::DestroyInstance();
    zorn::models::clear_model_cache();
    zorn::caching::clear_texture_cache();
    zorn::resource_holder::release_all();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
    m_clock.reset();
    m_device.reset();
  }

  std::string Global(const char* name) const { return GlobalText(name); }
  boost::intrusive_ptr<GameObject> Object(const char* global) {
    luabind::object value = luabind::globals(m_L)[global];
    boost::optional<GameObject*> object = luabind::object_cast_nothrow<GameObject*>(value);
    return boost::intrusive_ptr<GameObject>(object ? *object : nullptr);
  }
  // The view of keep[name].
  boost::shared_ptr<GameObjectView> Kept(const char* name) {
    luabind::object value = luabind::globals(m_L)["keep"][name];
    return luabind::object_cast<GameObjectViewHandle>(value).Get();
  }
  int Reports(const std::string& text) {
    const std::string all = m_capture->GetText();
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }

  std::unique_ptr<modeltest::ManualClock> m_clock;
};

TEST_F(GameObjectViewScriptApiTest, ViewsAreBuiltByTypeNameCastChangedAndRead) {
  Run(R"(
    local views = GameObjectViewManager
    local line = views:Construct('Line', 'ignored')
    local text = views:Construct('Text')
    castText = CastToTextView(text) ~= nil
    castOther = CastToTextView(line) == nil and CastToModel3DView(line) == nil and
                CastToDistortionView(text) == nil and CastToLineView(text) == nil

    local l = CastToLineView(line)
    l:SetStart(0, 0)
    l:SetEnd(10, -20)
    l:SetWidth(4)
    local e = l:GetEnd()
    ends = e.x .. ',' .. e.y .. ' ' .. l:GetWidth()
    l:SetScale(2)  -- the cast answers the base methods, on the same view
    scale = line:GetScale()
    local r = line:GetBoundingRectLocal()
    bounds = r.x .. ',' .. r.y .. ',' .. r.w .. ',' .. r.h

    line:SetDir(-math.pi / 2)
    dir = string.format('%.5f', line:GetDir())
    line:SetColor(255, 255, 0, 0)
    c1 = string.format('%08X', line:GetColor())
    line:SetColor(0, 255, 0)
    c2 = string.format('%08X', line:GetColor())
    line:SetAlpha(0.5)
    c3 = string.format('%08X', line:GetColor())
    line:SetTimeRate(-1)
    rate = line:GetTimeRate()
    line:SetFlip(true)
    flip = line:GetFlip()
    line:SetSortingValue(-7)
    sorting = line:GetSortingValue()
    line:SetStencilWriteOps(StencilOp.Replace, StencilOp.Keep, StencilOp.Invert, 255)
    line:SetStencilFunction(StencilFunc.Equal, 15)
    line:SetStencilRefValue(3)
    line:RegisterEventCallback('Hit', function() end)
    -- A callback holding its own view: both go when the Lua state closes.
    line:RegisterEventCallback('Hit', function() return line end)
    line:ClearEventCallback('Miss')

    local d = CastToDistortionView(views:Construct('Distortion', 'ring'))
    d:SetSize(30, 40)
    d:SetCenterRadius(0.3)
    d:SetRingWidth(0.6)
    d:SetDistortionStrength(2)

    local t = CastToTextView(text)
    t:SetFont('font_system')
    t:SetString('plain')
    t:AlignLeft()
    t:AlignBottom()

    local m = CastToModel3DView(views:Construct('Model3DView', 'Box'))
    m:SetPosition(1, 2, 3)
    m:Move(1, 0, 0)
    m:Move(1, 0, 0)
    m:Rotate(0.5, 0, 0)
    local p = m:GetPosition()
    position = p.x .. ',' .. p.y .. ',' .. p.z
    m:SetScale(2)
    m:Scale(0.5)
    modelScale = m:GetScale()
    m:SetLightUsed(1, false)
    m:SetLightUsed(-2147483648, true)
    m:SetShadowCaster(false)
    m:Attach(views:Construct('Model3DView', 'Box'), 'n1')
    m:Attach(line, 'n1')
    m:SetTexture('mat', TextureType.normal, 'x.png')
    m:set_texture('mat', TextureType.environment, 'y.png')

    keep = { line = line, d = d, t = t, m = m }
  )");
  EXPECT_EQ("true", Global("castText"));
  EXPECT_EQ("true", Global("castOther"));
  EXPECT_EQ("10,-20 4", Global("ends"));
  EXPECT_EQ("2", Global("scale"));
  EXPECT_EQ("-5,-10,10,20", Global("bounds"));
  EXPECT_EQ("4.71239", Global("dir"));
  EXPECT_EQ("FFFF0000", Global("c1"));
  EXPECT_EQ("FF00FF00", Global("c2"));
  EXPECT_EQ("7F00FF00", Global("c3"));
  EXPECT_EQ("1", Global("rate"));
  EXPECT_EQ("true", Global("flip"));
  EXPECT_EQ("-7", Global("sorting"));
  EXPECT_EQ("3,2,3", Global("position"));
  EXPECT_EQ("1", Global("modelScale"));
  EXPECT_TRUE(
      m_capture->Contains("GameObjectModel3DView::Attach - the view is not a 3D model view"));

  // The engine sees what the script set.
  auto line = boost::dynamic_pointer_cast<GameObjectLineView>(Kept("line"));
  ASSERT_TRUE(line);
  const StencilState& stencil = line->GetStencilState();
  EXPECT_EQ(stencil_op::Replace, stencil.failOp);
  EXPECT_EQ(stencil_op::Invert, stencil.passOp);
  EXPECT_EQ(255u, stencil.writeMask);
  EXPECT_EQ(stencil_func::Equal, stencil.compareFunc);
  EXPECT_EQ(15u, stencil.readMask);
  EXPECT_EQ(3, stencil.refValue);
  EXPECT_TRUE(line->HasEventCallback(cString(u"Hit")));
  auto distortion = boost::dynamic_pointer_cast<DistortionPostProcessView>(Kept("d"));
  ASSERT_TRUE(distortion);
  EXPECT_EQ(40.0f, distortion->GetSize().y);
  EXPECT_EQ(2.0f, distortion->GetDistortionStrength());
  EXPECT_TRUE(distortion->GetEffect());
  auto text = boost::dynamic_pointer_cast<GameObjectTextView>(Kept("t"));
  ASSERT_TRUE(text);
  EXPECT_EQ(cString(u"plain"), text->GetText());
  EXPECT_EQ(1 | 32, text->GetAlignment());
  auto model = boost::dynamic_pointer_cast<GameObjectModel3DView>(Kept("m"));
  ASSERT_TRUE(model && model->GetModel());
  EXPECT_FALSE(model->GetModel()->is_light_enabled(0));
  EXPECT_FALSE(model->GetModel()->casts_shadow());
  EXPECT_EQ(0.5f, model->GetRotation().x);
  model.reset();
  Run("keep = nil collectgarbage()");
  zorn::models::clear_model_cache();
}

TEST_F(GameObjectViewScriptApiTest, AHandleKeptPastItsObjectKeepsAViewWithoutOwner) {
  Run(R"(
    crate = GameObjectManager:Construct('CRAT')
    crate:SetPos({ x = 5, y = 6 })
    crate:SetView(GameObjectViewManager:Construct('Line'))
    collectgarbage()  -- the constructor's handle has gone: the object holds the view
    held = crate:GetView()
    line = CastToLineView(held)
    line:SetEnd(10, 20)
    held:SetScale(2)
    local r = held:GetBoundingRectWorld()
    before = held:GetScale() .. ' ' .. tostring(held:GetOwner() == crate) .. ' ' .. r.x .. ',' .. r.y
    GameObjectManager:Destroy(crate)
    crate = nil
    collectgarbage()
  )");
  EXPECT_EQ("2 true 0,-4", Global("before"));
  // The handles keep the view; what needs its owner is reported and answers 0 or false.
  m_capture->Clear();
  Run(R"(
    local r = held:GetBoundingRectWorld()
    after = held:GetScale() .. ' ' .. tostring(held:GetOwner()) .. ' ' .. held:GetExtentsX() ..
            ' ' .. held:GetExtentsY() .. ' ' .. r.x .. ',' .. r.w .. ' ' ..
            tostring(held:Intersects({ x = 0, y = 0 })) .. ' ' ..
            tostring(held:Overlaps({ x = -100, y = -100, w = 200, h = 200 }))
    held:SetScale(1)
    held:StartAnimation('walk')
    held = nil
    collectgarbage()
  )");
  EXPECT_EQ("2 nil 0 0 0,0 false false", Global("after"));
  EXPECT_EQ(5, Reports("GameObjectView doesnt have an owner")) << m_capture->GetText();
  // The cast's handle alone keeps the view, and hands it to another object.
  Run(R"(
    other = GameObjectManager:Construct('CRAT')
    other:SetPos({ x = 100, y = 0 })
    other:SetView(line)
    line = nil
    collectgarbage()
    local view = other:GetView()
    local r = view:GetBoundingRectWorld()
    moved = view:GetScale() .. ' ' .. tostring(view:GetOwner() == other) .. ' ' .. r.x .. ',' ..
            r.y .. ' ' .. CastToLineView(view):GetEnd().y
  )");
  EXPECT_EQ("1 true 95,-10 20", Global("moved"));
}

TEST_F(GameObjectViewScriptApiTest, AViewTheScriptMadeLivesWhileTheEngineOrTheScriptHoldsIt) {
  Run(R"(
    crate = GameObjectManager:Construct('CRAT')
    local made = GameObjectViewManager:Construct('Sprite', 'Spin')
    crate:SetView(made)
    made:StartAnimation('spin')
    made = nil
    collectgarbage()
    kept = GameObjectViewManager:Construct('Text')
    crate:AddOverlay('label', kept, { x = 0, y = 10 })
  )");
  boost::intrusive_ptr<GameObject> crate = Object("crate");
  ASSERT_TRUE(crate && crate->GetView());
  // The engine advances the view; the animation's ends reach the script's handler, whose
  // error is reported and does not stop the next.
  m_clock->Advance(150);
  crate->Update(uint32_t(m_clock->Time()));
  m_clock->Advance(150);
  crate->Update(uint32_t(m_clock->Time()));
  EventManager::GetInstance()->Update(uint32_t(m_clock->Time()));
  EXPECT_EQ("2", Global("heard"));
  EXPECT_TRUE(m_capture->Contains("handler broke"));

  // The handle the script made keeps its view after the object has gone, and hands it on.
  m_capture->Clear();
  Run(R"(
    GameObjectManager:Destroy(crate)
    collectgarbage()
    kept:SetScale(2)
    keptScale = kept:GetScale()
    other = GameObjectManager:Construct('CRAT')
    other:SetView(kept)
    moved = other:GetView():GetScale()
  )");
  EXPECT_EQ("2", Global("keptScale"));
  EXPECT_EQ("2", Global("moved"));
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

TEST_F(GameObjectViewScriptApiTest, ARingTheScriptLetsGoLeavesTheFramesEffectsAtOnce) {
  zorn::postprocess::effects.clear();
  Run(R"(
    crate = GameObjectManager:Construct('CRAT')
    crate:SetPos({ x = 50, y = 40 })
    ring = CastToDistortionView(GameObjectViewManager:Construct('Distortion', 'ring'))
    crate:SetView(ring)
    ring:SetSize(100, 60)
    ring:SetDistortionStrength(2)
  )");
  boost::intrusive_ptr<GameObject> crate = Object("crate");
  ASSERT_TRUE(crate && crate->GetView());
  // The world pass draws it: its effect is listed with what the script set.
  crate->GetView()->Draw(orin::math::vector2s(0, 480), FloatRect(0, 0, 640, 480), {});
  crate.reset();
  ASSERT_EQ(zorn::postprocess::effects.size(), 1u);
  const boost::weak_ptr<zorn::postprocess::abstract_effect> listed = zorn::postprocess::effects[0];
  EXPECT_EQ(2.0f, boost::dynamic_pointer_cast<zorn::postprocess::distortion_effect>(
                      zorn::postprocess::effects[0])
                      ->strength());
  // The script's handle outlives the object; the view goes with the handle, and its
  // effect with it, before the frame's pass runs.
  Run(R"(
    GameObjectManager:Destroy(crate)
    crate = nil
    collectgarbage()
    ring:SetRingWidth(0.7)
    ring = nil
    collectgarbage()
  )");
  EXPECT_TRUE(zorn::postprocess::effects.empty());
  EXPECT_TRUE(listed.expired());
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

TEST_F(GameObjectViewScriptApiTest, TileFunctionsThatFailOrEndTheirViewDoNotStopTheDraw) {
  zorntest::WriteFile(
      "Assets/Index.xml",
      assettest::Index("<UserGraphic tag=\"Blob\" callback=\"blob\" data=\"7\"/>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  worldtest::WriteMap("Blobs",
                      "<Map width=\"64\" height=\"64\"><L rows=\"1\" columns=\"3\" "
                      "width=\"8\" height=\"8\" scroll_x=\"1\" scroll_y=\"1\">"
                      "<Segment graphic=\"Blob\"/><Segment graphic=\"Blob\"/>"
                      "<Segment graphic=\"Blob\"/></L></Map>");
  Run(R"(
    calls = ''
    Graphics.AddUserFunction('blob', function(data, x, y, w, h, alpha, rotation)
      calls = calls .. data .. '@' .. x .. ';'
      if x == 0 then error('tile broke') end
      if x == 8 then
        crate:RemoveView()
        GameObjectManager:Destroy(crate)
        crate = nil
        collectgarbage()
      end
    end)
    crate = GameObjectManager:Construct('CRAT')
    crate:SetView(GameObjectViewManager:Construct('Map', 'Blobs'))
    collectgarbage()
  )");
  // Whoever draws a view holds it for the draw.
  boost::shared_ptr<GameObjectView> view = Object("crate")->GetView();
  ASSERT_TRUE(view);
  view->Draw(orin::math::vector2s(0, 64), FloatRect(0, 0, 640, 480),
             boost::shared_ptr<zorn::camera>());
  EXPECT_EQ("7@0;7@8;7@16;", Global("calls"));
  EXPECT_TRUE(m_capture->Contains("tile broke"));
  EXPECT_EQ(nullptr, view->GetOwner());
}

// Event callbacks registered from inside coroutines that have ended and been collected are
// called with the owner and three numbers; one that clears itself and registers another
// from inside another such coroutine runs to its end; a view that outlives the Lua state
// lets its callback go untouched.
TEST_F(GameObjectViewScriptApiTest, EventCallbacksFromCollectedCoroutinesAreCalled) {
  luatest::DefineCollectedCoroutine(m_L);
  Run(R"(
    heard = ''
    keep = { line = GameObjectViewManager:Construct('Line', '') }
    local crate = GameObjectManager:ConstructLocal('CRAT')
    crate:SetView(keep.line)
    keep.crate = crate
    gone = in_collected_coroutine(function()
      keep.line:RegisterEventCallback('Hit', function(owner, a, b, c)
        heard = heard .. tostring(owner == keep.crate) .. ' ' .. a .. ' ' .. b .. ' ' .. c .. ';'
        keep.line:ClearEventCallback('Hit')
        in_collected_coroutine(function()
          keep.line:RegisterEventCallback('Hit', function() heard = heard .. 'second;' end)
        end)
        heard = heard .. 'still;'
      end)
    end)
  )");
  EXPECT_EQ("true", Global("gone"));
  const boost::shared_ptr<GameObjectView> line = Kept("line");
  ASSERT_TRUE(line);
  for (int i = 0; i < 2; ++i) {
    const GameObjectView::EventCallback callback = line->GetEventCallback(cString(u"Hit"));
    ASSERT_TRUE(callback);
    callback(line->GetOwner(), 1, 2.5f, -3);
  }
  EXPECT_EQ("true 1 2.5 -3;still;second;", Global("heard"));
  // The state ends while the engine still holds the view and its callback.
  CloseLuaWorld();
  LuaHost::DestroyInstance();
  line->GetEventCallback(cString(u"Hit"))(nullptr, 0, 0, 0);
}

TEST_F(GameObjectViewScriptApiTest, TheFactoryGlobalReachesTheLiveFactory) {
  GameObjectViewManager::DestroyInstance();
  Run(R"(
    local made = GameObjectViewManager:Construct('Line')
    made:SetScale(4)
    lineScale = made:GetScale()
    unknown = GameObjectViewManager:Construct('Sprite ')
  )");
  EXPECT_EQ("4", Global("lineScale"));
  EXPECT_TRUE(m_capture->Contains("Unknown view type"));
}

// A particle system the particle family made is the handle a model view takes: hung on a
// node, it lives while it hangs there, and taking it down ends it.
TEST_F(GameObjectViewScriptApiTest, AModelViewHangsTheScriptsParticleSystemOnANode) {
  zorntest::WriteFile("Particles/spark.png", zorntest::Png(8, 8, 0xFFFFFFFFu));
  zorntest::WriteFile(
      "Particles/sparks.xml",
      "<Particle texture=\"spark.png\"><Number max=\"4\" life=\"1000\"/></Particle>");
  zorntest::WriteFile("Assets/Shaders/Shared/particle.fx",
                      "effect 1\ntechnique level_sm20 program=particle_billboard passes=1\n");
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  ASSERT_TRUE(renderer->CreateDeviceObjects());
  ASSERT_TRUE(renderer->LoadParticleFile(u"Particles/sparks.xml"));
  RegisterParticleScriptApi(m_L);
  Run(R"(
    ps = ParticleRenderer:CreateParticleSystem('sparks.xml')
    model = CastToModel3DView(GameObjectViewManager:Construct('Model3DView', 'Box'))
    model:Attach(ps, 'n1')
  )");
  EXPECT_EQ(renderer->GetParticleSystems().size(), 1u);
  Run("model:Detach('n1')");
  EXPECT_TRUE(renderer->GetParticleSystems().empty());
  Run("ps:Restart() model = nil collectgarbage()");
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
  ParticleRenderer::DestroyInstance();
  zorn::models::clear_model_cache();
}

// The largest content a script meets: a model whose file is past the whole model cache,
// with a 2048 x 2048 texture past the whole texture cache and an effect of its own, shown
// by hundreds of views the script makes, before and after the cache gives the file up for
// another model. Every view shares the one model's vertex buffers, the texture's refusal is
// named once, and everything goes when the script lets go.
TEST_F(GameObjectViewScriptApiTest, HundredsOfViewsOfAModelPastTheCachesShareOneCopy) {
  smf::Model giant = modeltest::Skeleton(2, 3);
  giant.name = "Giant";
  smf::Mesh mesh;
  mesh.name = "body";
  mesh.material = "skin";
  modeltest::AddTriangle(mesh, 0, 1, 1);
  giant.meshes.push_back(mesh);
  smf::Material skin;
  skin.name = "skin";
  skin.shader = "Assets/Model3D/Giant_smf/Giant.fx";
  skin.textures.push_back({"diffuse-map", "Giant.png"});
  giant.materials.push_back(skin);
  giant.animations.push_back({"walk", 0, 3});
  modeltest::WriteModel("Giant_smf", giant, uint64_t(zorn::models::model_cache_capacity()) + 1);
  zorntest::WriteFile("Assets/Model3D/Giant_smf/textures/Giant.png", zorntest::Png(2048, 2048));
  zorntest::WriteFile("Assets/Model3D/Giant_smf/Giant.fx",
                      "effect 1\ntechnique level_sm20 program=skinned_phong\n");
  const size_t holders = zorn::resource_holder::live_count();
  Run(R"(
    views = {}
    local function show(count)
      for i = 1, count do
        local view = CastToModel3DView(GameObjectViewManager:Construct('Model3DView', 'Giant'))
        view:SetPosition(i, -i, 0)
        view:SetScale(1 + i / 100)
        views[#views + 1] = view
      end
    end
    show(300)
    other = GameObjectViewManager:Construct('Model3DView', 'Box')
    show(100)
  )");
  luabind::object views = luabind::globals(m_L)["views"];
  std::vector<boost::shared_ptr<zorn::skeletal_model>> models;
  for (int i = 1; i <= 400; ++i) {
    const boost::shared_ptr<GameObjectModel3DView> view =
        boost::dynamic_pointer_cast<GameObjectModel3DView>(
            luabind::object_cast<GameObjectViewHandle>(views[i]).Get());
    ASSERT_TRUE(view) << i;
    models.push_back(boost::dynamic_pointer_cast<zorn::skeletal_model>(view->GetModel()));
    ASSERT_TRUE(models.back() && models.back()->batches().size() == 1u) << i;
    if (i % 2 == 0) view->SetAnimation(u"walk");
    m_clock->Advance(10);
    view->Update(10);
  }
  for (const auto& model : models) {
    EXPECT_EQ(model->backend(), models.front()->backend());
    EXPECT_EQ(model->batches()[0]->geometry(), models.front()->batches()[0]->geometry());
  }
  // An animated view poses apart: drawn and updated once more, it has moved on.
  models[1]->render_attachments(boost::shared_ptr<zorn::camera>());
  m_clock->Advance(120);
  models[1]->update();
  EXPECT_EQ(models[1]->frame_b(), 2);
  EXPECT_EQ(models[0]->frame_b(), 0);
  EXPECT_EQ(Reports("Texture Assets/Model3D/Giant_smf/textures/Giant.png needs 16384 KB, more "
                    "than the whole texture cache of 4096 KB"),
            1)
      << m_capture->GetText();
  EXPECT_EQ(Reports("took back Giant_smf, which models still use"), 1) << m_capture->GetText();
  // The model's five vertex buffers, the Box's five and the effect: nothing a view.
  EXPECT_LE(zorn::resource_holder::live_count(), holders + 12);

  models.clear();
  views = luabind::object();
  Run("views = nil other = nil collectgarbage()");
  zorn::models::clear_model_cache();
  zorn::caching::clear_texture_cache();
  EXPECT_LE(zorn::resource_holder::live_count(), holders + 2)
      << "the two models' effects, idle in their cache";
}

}  // namespace
