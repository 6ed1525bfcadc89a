// The particle family from Lua, on the null device: systems are made, switched, restarted
// and handed to game objects; the wind is set through the global in both call forms; and a
// handle whose system the renderer has let go does nothing.

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "foundation/ArchiveSystem.h"
#include "game/AttributeDescriptionList.h"
#include "game/GameObject.h"
#include "render2d/ParticleRandom.h"
#include "render2d/ParticleRenderer.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/resource_holder.h"

namespace {

// A game object of the engine's own, without attributes.
class Emitter : public GameObject {
 public:
  // Only the class tag is set; no attribute values are loaded, so the object is ready for use as
  // soon as it is made.
  Emitter() : GameObject(ClassID("EMIT")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    // Built on the first call and then shared by all Emitter objects, so the returned pointer does
    // not depend on the life of one object.
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

// Prepares a complete particle scene before the script side is opened: asset files, device,
// resources, renderer, then the Lua families. The tests act through Lua code and read the outcome
// from the C++ renderer, so both sides must see the same systems.
class ParticleScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    const zorntest::Bytes png = zorntest::Png(16, 16, 0xFFFFFFFFu);
    // The string is built from the byte range, not from a C string, so zero bytes inside the
    // picture data do not cut it short.
    WriteFile("Particles/spark.png", std::string(png.begin(), png.end()));
    WriteFile("Particles/sparks.xml",
              "<Particle texture=\"spark.png\"><Number max=\"20\" release=\"2\" life=\"1000\"/>"
              "</Particle>");
    WriteFile("Assets/Shaders/Shared/particle.fx",
              "effect 1\ntechnique level_sm20 program=particle_billboard passes=1\n");
    cArchiveSystem::Shutdown();
    // The device comes before the resources are recreated and before the renderer makes its device
    // objects; both steps follow it here for that reason.
    m_device.reset(new zorntest::NullDevice(1024, 768));
    zorn::resource_holder::recreate_all();
    // A fixed seed makes the particle draws repeat from run to run.
    xSeedParticleRandom(1);
    // A failed assertion in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(Renderer()->CreateDeviceObjects());
    ASSERT_TRUE(Renderer()->LoadParticleFile(u"Particles/sparks.xml"));
    // Luabind must be open on the state before a class can be registered in it.
    OpenLuabindOnState(m_L);
    RegisterAttributeScriptApi(m_L);
    RegisterGameEventScriptApi(m_L);
    RegisterGameObjectScriptApi(m_L);
    RegisterParticleScriptApi(m_L);
  }
  void TearDown() override {
    // Runs against the order of SetUp: the renderer goes while its resources and the device still
    // exist, and the device goes after the resources.
    ParticleRenderer::DestroyInstance();
    zorn::resource_holder::release_all();
    m_device.reset();
    cArchiveSystem::Shutdown();
    LuaHostTest::TearDown();
  }
  // Asks for the instance on each call instead of storing it, because one test destroys the
  // renderer and goes on with a new one.
  static ParticleRenderer* Renderer() { return ParticleRenderer::GetInstance(); }

  std::unique_ptr<zorntest::NullDevice> m_device;
};

TEST_F(ParticleScriptApiTest, ScriptsMakeSwitchAndRestartSystems) {
  Run("ps = ParticleRenderer:CreateParticleSystem('sparks.xml')");
  ASSERT_EQ(Renderer()->GetParticleSystems().size(), 1u);
  // The test holds its own reference, so the fields can be read after each script call.
  const boost::shared_ptr<ParticleSystem> system = Renderer()->GetParticleSystems()[0];
  EXPECT_FALSE(system->finished);

  Run("ps:SetNewParticlesEnabled(false)");
  EXPECT_FALSE(system->emissionEnabled);
  Run("ps:SetStencilFunction(3, 255) ps:SetStencilRefValue(7)");
  EXPECT_EQ(system->stencil.compareFunc, stencil_func::LessEqual);
  EXPECT_EQ(system->stencil.readMask, 255u);
  EXPECT_EQ(system->stencil.refValue, 7);

  // Restarting rebuilds the system: emission on again, no live particles.
  system->SetNewParticlesEnabled(true);
  // Five updates, at 0, 50, 100, 150 and 200 after the start time, give the restart below some
  // live particles to clear.
  for (uint32_t t = 0; t <= 200; t += 50) system->Update(system->startTime + t);
  EXPECT_GT(system->liveCount, 0u);
  // Emission is switched off first, so finding it on afterwards shows that Restart did it.
  Run("ps:SetNewParticlesEnabled(false) ps:Restart()");
  EXPECT_TRUE(system->emissionEnabled);
  EXPECT_EQ(system->liveCount, 0u);
  EXPECT_EQ(system->GetActiveList(), nullptr);
}

// The colon passes the global itself as an extra first argument, so the binding receives seven
// values instead of six. The second case starts from the wind of the first and must replace it.
TEST_F(ParticleScriptApiTest, TheWindIsSetOnTheGlobalWithOrWithoutTheColon) {
  const struct {
    const char* code;
    orin::math::vector3f wind;
  } cases[] = {
      {"ParticleRenderer.SetWindMinMax(3, 0, 0, 3, 0, 0)", {3, 0, 0}},
      {"ParticleRenderer:SetWindMinMax(-2, 1, 0.5, -2, 1, 0.5)", {-2, 1, 0.5f}},
  };
  for (const auto& c : cases) {
    Run(c.code);
    // Minimum and maximum alike: every gust blows towards that wind.
    for (int step = 0; step < 5000; ++step) Renderer()->UpdateSystems({}, 0);
    const orin::math::vector3f wind = Renderer()->GetWind();
    EXPECT_NEAR(wind.x, c.wind.x, 1e-3f) << c.code;
    EXPECT_NEAR(wind.y, c.wind.y, 1e-3f) << c.code;
    EXPECT_NEAR(wind.z, c.wind.z, 1e-3f) << c.code;
  }
  for (const char* code :
       {"ParticleRenderer.SetWindMinMax(1, 2, 3)", "ParticleRenderer:SetWindMinMax('a')"}) {
    // Three numbers or a single string fit neither form. The failed chunk leaves its error message
    // on the stack, which the pop removes.
    EXPECT_NE(luaL_dostring(m_L, code), 0) << code;
    lua_pop(m_L, 1);
  }
}

// An unknown name gives an empty handle; a handle outlives its system (let go by the
// renderer, or with the renderer itself); every method on either does nothing.
TEST_F(ParticleScriptApiTest, HandlesOfNoSystemOrAnEndedOneDoNothing) {
  Run("none = ParticleRenderer:CreateParticleSystem('missing.xml')"
      " none:Restart() none:SetNewParticlesEnabled(true) none:SetStencilRefValue(1)"
      " none:SetStencilFunction(1, 1)");
  EXPECT_TRUE(Renderer()->GetParticleSystems().empty());
  // The script gets a userdata and not nil, so calling methods on it raises no Lua error.
  EXPECT_EQ(Eval("type(none)"), "userdata");

  Run("ps = ParticleRenderer:CreateParticleSystem('sparks.xml')");
  ASSERT_EQ(Renderer()->GetParticleSystems().size(), 1u);
  // A weak pointer watches the system without owning it; once it expires after the removal, no
  // owner is left, the script handle included.
  boost::weak_ptr<ParticleSystem> watched = Renderer()->GetParticleSystems()[0];
  Renderer()->RemoveParticleSystem(watched);
  EXPECT_TRUE(watched.expired()) << "the script handle does not keep the system";
  Run("ps:Restart() ps:SetNewParticlesEnabled(false) collectgarbage('collect')");
  EXPECT_TRUE(Renderer()->GetParticleSystems().empty());

  Run("kept = ParticleRenderer:CreateParticleSystem('sparks.xml')");
  ParticleRenderer::DestroyInstance();
  // The call makes a new renderer. The old handle must neither reach into it nor add a system to
  // it.
  ASSERT_TRUE(Renderer()->CreateDeviceObjects());
  Run("kept:Restart() kept:SetStencilRefValue(3)");
  EXPECT_TRUE(Renderer()->GetParticleSystems().empty());
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
}

TEST_F(ParticleScriptApiTest, GameObjectsTakeTheScriptsHandles) {
  const boost::intrusive_ptr<GameObject> object(new Emitter());
  luabind::globals(m_L)["object"] = object;
  Run("ps = ParticleRenderer:CreateParticleSystem('sparks.xml') object:AddParticles(ps)");
  ASSERT_EQ(object->GetParticles().size(), 1u);
  // The object holds weak references, so the pointer is locked before it is compared with the
  // renderer's system.
  EXPECT_EQ(object->GetParticles()[0].lock(), Renderer()->GetParticleSystems()[0]);
  Run("object:DeleteParticles(ps)");
  EXPECT_TRUE(object->GetParticles().empty());
  // Deleting through the object also removes the system from the renderer, not just from the
  // object's list.
  EXPECT_TRUE(Renderer()->GetParticleSystems().empty());
  // Nil is a handle of no system, which the object does not take.
  Run("object:AddParticles(nil) object:DeleteParticles(nil)");
  EXPECT_TRUE(object->GetParticles().empty());
  // Drops and collects the script's reference while the test still holds the object.
  Run("object = nil collectgarbage('collect')");
}

}  // namespace
