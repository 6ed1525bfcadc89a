// Arbitrary bytes read as a particle file; the description that comes out (its texture
// put back to a real one) drives a particle system for a second of updates and a draw on
// the null device, so every value a file can hold reaches the system's arithmetic.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/DdsReader.h"
#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzScratch.h"
#include "render2d/ParticleRandom.h"
#include "render2d/ParticleRenderer.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/camera.h"

namespace {

// Made once and kept for the process's life.
IDirect3DDevice9* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("particle-file-fuzz", "Particles");
  const std::vector<uint8_t> texture =
      plat::d3dx9::WriteDds(D3DFMT_A8R8G8B8, 2, 2, {std::vector<uint8_t>(16, 0xFF)});
  fuzz::WriteScratchFile("Particles/texture.dds", texture.data(), texture.size());

  g_device = fuzz::InstallNullDevice(320, 240);
  ParticleRenderer::GetInstance()->CreateDeviceObjects();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteScratchFile("Particles/fuzz.xml", data, size);
  boost::shared_ptr<ParticleDescription> description(new ParticleDescription());
  if (!xReadParticleFile(u"Particles/fuzz.xml", *description)) return 0;
  // Every count as read: the system bounds its own pool and work.
  description->texture = u"Particles/texture.dds";

  xSeedParticleRandom(1);
  ParticleSystem system(description);
  if (system.finished) return 0;
  std::vector<boost::weak_ptr<ParticleSystem>> systems;
  boost::shared_ptr<ParticleSystem> owned(&system, [](ParticleSystem*) {});
  systems.push_back(owned);
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  // A frame each update, as the main loop makes them; the draw shares the last.
  for (uint32_t t = 0; t <= 1000; t += 50) {
    renderer->BeginFrame();
    renderer->UpdateSystems(systems, system.startTime + t);
  }
  const boost::shared_ptr<zorn::camera> camera =
      zorn::create_camera(orin::math::vector3f(0, 0, -100), orin::math::vector3f(0, 0, 0),
                          orin::math::vector3f(0, 1, 0), 1.0f, 1000.0f, true);
  renderer->Render(systems, camera);
  if (system.liveCount > system.GetAllocatedPoolSize()) __builtin_trap();
  return 0;
}
