#include "render2d/ParticleRenderer.h"

#include <algorithm>

#include "compat/d3d9/D3D9.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/UnreadableFile.h"
#include "render2d/ParticleRandom.h"
#include "zorn/camera.h"

using orin::math::vector3f;

namespace {

constexpr int32_t kGustSteps = 40;
// A gust starts when a draw of 0 to 100 is at most this: 0.8 in 100 per step.
constexpr float kGustChance = 0.8f;

float Fraction() { return static_cast<float>(xParticleRand()) / float(kParticleRandMax); }

D3DXMATRIX Identity() {
  D3DXMATRIX identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  return identity;
}

}  // namespace

ParticleRenderer::ParticleRenderer() : m_platform(new ParticleRendererPlatform()) {
  m_transformStack.push_back(Identity());
  zorn::set_particle_renderer(
      [](zorn::camera::particle_queue& queue, const boost::shared_ptr<zorn::camera>& with) {
        if (ParticleRenderer::HasInstance()) ParticleRenderer::GetInstance()->Render(queue, with);
      });
}

ParticleRenderer::~ParticleRenderer() {
  zorn::set_particle_renderer(zorn::particle_renderer());
  // Systems end before the Direct3D part that holds their textures.
  std::list<boost::shared_ptr<ParticleSystem>> ending;
  ending.swap(m_systems);
  m_places.clear();
  ending.clear();
}

bool ParticleRenderer::LoadParticleFile(const cString& path) {
  const cString key = xGetFileFromFileName(path);
  if (GetDescription(key)) return true;
  const boost::shared_ptr<ParticleDescription> description(new ParticleDescription());
  if (!xReadParticleFile(path, *description)) return false;
  // Once registered, the description is the main thread's to rewrite in place: the texture
  // to preload is read before that.
  const cString texture = description->texture;
  {
    // Another thread may have registered the key meanwhile: the first one stays.
    std::lock_guard<std::mutex> lock(m_descriptionsLock);
    m_libraryFolder = xGetPathFromFileName(path);
    if (!m_descriptions.emplace(key, description).second) return true;
  }
  xDebugPrintf("Loaded Particle System %s\n", key.ToUTF8().c_str());
  m_platform->PreloadTexture(texture);
  return true;
}

boost::shared_ptr<ParticleDescription> ParticleRenderer::GetDescription(const cString& name) const {
  std::lock_guard<std::mutex> lock(m_descriptionsLock);
  const auto found = m_descriptions.find(name);
  return found == m_descriptions.end() ? boost::shared_ptr<ParticleDescription>() : found->second;
}

std::optional<cString> ParticleRenderer::GetDescriptionTexture(const cString& name) const {
  std::lock_guard<std::mutex> lock(m_descriptionsLock);
  const auto found = m_descriptions.find(name);
  if (found == m_descriptions.end()) return std::nullopt;
  return found->second->texture;
}

std::unique_lock<std::mutex> ParticleRenderer::LockDescriptions() const {
  return std::unique_lock<std::mutex>(m_descriptionsLock);
}

boost::weak_ptr<ParticleSystem> ParticleRenderer::CreateParticleSystem(const cString& name) {
  const cString key = xGetFileFromFileName(name);
  const boost::shared_ptr<ParticleDescription> description = GetDescription(key);
  if (!description) {
    cString file = name;
    if (key.GetLength() == name.GetLength()) {
      std::lock_guard<std::mutex> lock(m_descriptionsLock);
      file = m_libraryFolder + key;
    }
    if (!key.IsEmpty()) xReportUnreadableFile(file);
    return boost::weak_ptr<ParticleSystem>();
  }
  const boost::shared_ptr<ParticleSystem> system(new ParticleSystem(description));
  m_places.emplace(system.get(), m_systems.insert(m_systems.end(), system));
  // One that could not start leaves at the next clean-up, whoever updates.
  if (system->finished) m_sweepDue = true;
  return system;
}

void ParticleRenderer::RemoveParticleSystem(const boost::weak_ptr<ParticleSystem>& system) {
  const boost::shared_ptr<ParticleSystem> live = system.lock();
  if (!live) return;
  // Held here until the list is whole again: ending a system must not run while the list
  // is being changed.
  const boost::shared_ptr<ParticleSystem> removed = Unlist(live.get());
}

boost::shared_ptr<ParticleSystem> ParticleRenderer::Unlist(const ParticleSystem* system) {
  const auto place = m_places.find(system);
  if (place == m_places.end()) return boost::shared_ptr<ParticleSystem>();
  boost::shared_ptr<ParticleSystem> unlisted = std::move(*place->second);
  m_systems.erase(place->second);
  m_places.erase(place);
  return unlisted;
}

std::vector<boost::shared_ptr<ParticleSystem>> ParticleRenderer::GetParticleSystems() const {
  return std::vector<boost::shared_ptr<ParticleSystem>>(m_systems.begin(), m_systems.end());
}

void ParticleRenderer::UpdateWind() {
  if (m_gusting) {
    m_wind += m_windStep;
    if (--m_gustStepsLeft <= 0) m_gusting = false;
    return;
  }
  if (Fraction() * 100.0f > kGustChance) return;
  const float x = m_windMin.x + Fraction() * (m_windMax.x - m_windMin.x);
  const float y = m_windMin.y + Fraction() * (m_windMax.y - m_windMin.y);
  const float z = m_windMin.z + Fraction() * (m_windMax.z - m_windMin.z);
  m_windTarget = vector3f(x, y, z);
  m_windStep = (m_windTarget - m_wind) / float(kGustSteps);
  m_gustStepsLeft = kGustSteps;
  m_gusting = true;
}

void ParticleRenderer::UpdateSystems(const std::vector<boost::weak_ptr<ParticleSystem>>& systems,
                                     uint32_t now) {
  UpdateWind();
  for (const boost::weak_ptr<ParticleSystem>& entry : systems) {
    const boost::shared_ptr<ParticleSystem> system = entry.lock();
    if (!system) continue;
    const int64_t left = kMaxParticleFrameWork - m_frameWork;
    bool cut = left <= 0 && !system->finished;
    if (left > 0) {
      system->Update(now, left);
      m_frameWork += system->GetLastWork();
      cut = system->WasLastUpdateCutByBound();
    }
    if (cut && !m_frameWorkCutReported) {
      m_frameWorkCutReported = true;
      xDebugPrintf(
          "particles: a frame's updates are cut at %lld particle steps; the systems past it "
          "wait for the next frame\n",
          static_cast<long long>(kMaxParticleFrameWork));
    }
  }
  // The finished ones leave the list; they end once the list is whole again. The systems
  // named here are the ones this update can have finished, and they are looked at alone:
  // the calls of a frame (one for each model attachment) together cost time in
  // proportion to the systems they name. The whole list is looked at by the first
  // update of a frame, and by the first after a system that could not start was listed.
  std::vector<boost::shared_ptr<ParticleSystem>> ended;
  if (m_sweepDue) {
    m_sweepDue = false;
    for (auto it = m_systems.begin(); it != m_systems.end();) {
      const ParticleSystem* system = it->get();
      ++it;
      if (system->finished) ended.push_back(Unlist(system));
    }
  } else {
    for (const boost::weak_ptr<ParticleSystem>& entry : systems) {
      const boost::shared_ptr<ParticleSystem> system = entry.lock();
      if (system && system->finished) ended.push_back(Unlist(system.get()));
    }
  }
}

void ParticleRenderer::Render(const std::vector<boost::weak_ptr<ParticleSystem>>& systems,
                              const boost::shared_ptr<zorn::camera>& camera) {
  if (systems.empty()) return;
  D3DPERF_BeginEvent(0, L"ParticleRenderer::Render");
  if (m_transformStack.empty()) {
    // Said once for the renderer: the draws come every frame.
    if (xFirstTelling(m_toldEmptyStack))
      xAssertFailed("!m_transformStack.empty()", "Orin stack is empty");
    D3DPERF_EndEvent();
    return;
  }
  m_platform->SetCamera(m_transformStack.back(), camera);
  ParticleDrawWork left;
  left.quads = kMaxParticleFrameQuads - m_frameDraw.quads;
  left.pixels = kMaxParticleFramePixels - m_frameDraw.pixels;
  bool cut = false;
  const ParticleDrawWork done = m_platform->Render(systems, left, &cut);
  m_frameDraw.quads += done.quads;
  m_frameDraw.pixels += done.pixels;
  m_platform->RestoreStates();
  D3DPERF_EndEvent();
  if (cut && !m_frameDrawCutReported) {
    m_frameDrawCutReported = true;
    xDebugPrintf("particles: a frame's draws are cut at %lld quads or %.0f pixels\n",
                 static_cast<long long>(kMaxParticleFrameQuads), kMaxParticleFramePixels);
  }
}

void ParticleRenderer::BeginFrame() {
  m_sweepDue = true;
  m_frameWork = 0;
  m_frameDraw = ParticleDrawWork();
}

void ParticleRenderer::PushTransform(const D3DXMATRIX& matrix) {
  m_transformStack.push_back(matrix);
}

void ParticleRenderer::PopTransform() {
  if (m_transformStack.empty()) {
    xAssertFailed("!m_transformStack.empty()",
                  "Cannot Pop. Particle system matrix stack is empty!");
    return;
  }
  m_transformStack.pop_back();
}

void ParticleRenderer::SetWindMinMax(const vector3f& minimum, const vector3f& maximum) {
  m_windMin = minimum;
  m_windMax = maximum;
}

boost::shared_ptr<ParticleTexture> ParticleRenderer::LoadTexture(const cString& path) {
  return m_platform->LoadTexture(path);
}

bool ParticleRenderer::CreateDeviceObjects() { return m_platform->CreateDeviceObjects(); }

void ParticleRenderer::ReleaseDeviceObjects() { m_platform->ReleaseDeviceObjects(); }

void ParticleRenderer::ResetDevice() {
  m_platform->CreateDeviceObjects();
  // Copied: a restart must not see the list change under it.
  const std::vector<boost::shared_ptr<ParticleSystem>> systems = GetParticleSystems();
  for (const boost::shared_ptr<ParticleSystem>& system : systems) system->Restart();
}

void xLoadParticleDirectory(const cString& folder) {
  if (folder.IsEmpty()) return;
  const cString name = xNormalizePathSlash(folder);
  if (!name.IsEmpty() && name[name.GetLength() - 1] == u'/') {
    xDebugTrace("No Particles loaded. trailing / symbol in directory %s\n", name.ToUTF8().c_str());
    return;
  }
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  for (cString file = xFindFirstFile(cString().Format(u"%s/*.xml", name)); !file.IsEmpty();
       file = xFindNextFile()) {
    renderer->LoadParticleFile(cString().Format(u"%s/%s", name, file));
  }
  xFindClose();
}
