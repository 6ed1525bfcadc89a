#pragma once
// ParticleRenderer: the one service behind all particle effects. It holds the particle
// library (descriptions by name, loaded from particle files), owns every live
// ParticleSystem (callers get weak references), keeps a slowly gusting wind that systems
// may follow and a stack of world transforms for drawing, advances and draws the systems
// its callers name, and forwards device events to its Direct3D part. It installs itself
// as the cameras' particle renderer while it lives.
//
// The loading worker loads particle files (and their textures) while the main thread
// creates systems: the library has a lock. A registered description is read and written in
// place on the main thread (the game's particle library module rewrites its fields); the
// worker reads only its texture, copied under the library's lock, which the module's
// writes hold. Systems, the wind and the transform stack belong to the main thread.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render2d/ParticleDescription.h"
#include "render2d/ParticleRendererPlatform.h"
#include "render2d/ParticleSystem.h"

namespace zorn {
class camera;
}

// The particle work of one frame, across every system and every caller, from one
// BeginFrame to the next (the main loop calls it once a turn): updates do at most
// kMaxParticleFrameWork particle steps (ParticleSystem.h; prepopulations included), draws
// write at most kMaxParticleFrameQuads quads covering at most kMaxParticleFramePixels
// pixels (ParticleDrawWork). What lies past them waits for the next frame: a system
// that is not advanced keeps its place (its next update covers the time it missed), the
// rest of a draw is left out. The first cut of updates and the first of draws are
// reported. The bounds lie far above the particle bench's scene (20 systems of 500
// particles: 740,000 steps in the frame that prepopulates them, then 9,500 steps, 9,500
// quads and 17 million pixels a frame at 1366 x 768, some 16 screens of overdraw) played
// eight times over, which plays whole (5.9 million steps, then 76,000 steps and quads and
// 142 million pixels a frame): 16.8 million steps (as many as one system's prepopulation
// may take), a million quads (as many as one draw may write) and 512 screens of
// 1024 x 1024 pixels. A graphics card fills those in milliseconds, a software renderer in
// seconds.
constexpr int64_t kMaxParticleFrameWork = kMaxParticlePrepopulationWork;
constexpr int64_t kMaxParticleFrameQuads = kMaxParticleQuadsPerRender;
constexpr double kMaxParticleFramePixels = double(int64_t(1) << 29);

class ParticleRenderer : public Singleton<ParticleRenderer> {
 public:
  ParticleRenderer();
  ~ParticleRenderer();

  // Library. The key of a path is its file name after the last "/". True when the
  // description is registered afterwards (also when it already was: the file is not
  // read again); false when the file does not load or is not a particle file.
  bool LoadParticleFile(const cString& path);
  // By exact key; empty when none is registered.
  boost::shared_ptr<ParticleDescription> GetDescription(const cString& name) const;
  // A copy of the texture the registered description of that key names now; nothing when
  // none is registered. Any thread.
  std::optional<cString> GetDescriptionTexture(const cString& name) const;
  // The library's lock, for a write into a registered description (main thread).
  std::unique_lock<std::mutex> LockDescriptions() const;

  // A new system of the description named by the path's file name, restarted; empty
  // when no description has that name (its file is reported once as unreadable: the
  // name as given, or a bare name in the folder of the files loaded). A system that
  // could not start is kept until the next clean-up.
  boost::weak_ptr<ParticleSystem> CreateParticleSystem(const cString& name);
  // Lets go of the first entry holding that system; nothing for an expired reference or
  // a system not listed.
  void RemoveParticleSystem(const boost::weak_ptr<ParticleSystem>& system);
  // One wind step, then Update(now) of every live entry in order, within what is left of
  // the frame's work, then the finished systems leave the list: those of the entries, and
  // at the first update of a frame (or after a system that could not start) every one.
  void UpdateSystems(const std::vector<boost::weak_ptr<ParticleSystem>>& systems, uint32_t now);
  // Draws the systems with the camera and the top world transform, within what is left
  // of the frame's quads and pixels.
  void Render(const std::vector<boost::weak_ptr<ParticleSystem>>& systems,
              const boost::shared_ptr<zorn::camera>& camera);
  // A new frame: its particle work starts from nothing.
  void BeginFrame();
  // The frame's work so far: particle steps of the updates, quads and pixels of the draws.
  int64_t GetFrameWork() const { return m_frameWork; }
  const ParticleDrawWork& GetFrameDrawWork() const { return m_frameDraw; }

  void PushTransform(const D3DXMATRIX& matrix);
  // An empty stack asserts and changes nothing.
  void PopTransform();

  void SetWindMinMax(const orin::math::vector3f& minimum, const orin::math::vector3f& maximum);
  const orin::math::vector3f& GetWind() const { return m_wind; }

  boost::shared_ptr<ParticleTexture> LoadTexture(const cString& path);
  bool CreateDeviceObjects();
  void ReleaseDeviceObjects();
  // Device objects again, then every system restarts (and reloads its texture).
  void ResetDevice();

  // The systems listed, in creation order.
  std::vector<boost::shared_ptr<ParticleSystem>> GetParticleSystems() const;
  ParticleRendererPlatform& GetPlatform() { return *m_platform; }

 private:
  void UpdateWind();
  // Takes the system off the list; what listed it, or nothing when it was not listed.
  boost::shared_ptr<ParticleSystem> Unlist(const ParticleSystem* system);

  orin::math::vector3f m_wind{0.5f, 0.0f, 0.0f};
  orin::math::vector3f m_windMin{0.0f, 0.0f, 0.0f};
  orin::math::vector3f m_windMax{1.0f, 0.0f, 0.0f};
  orin::math::vector3f m_windTarget;
  orin::math::vector3f m_windStep;
  bool m_gusting = false;
  int32_t m_gustStepsLeft = 0;
  std::unique_ptr<ParticleRendererPlatform> m_platform;
  // Every live system in creation order (the only owners), and where each stands in it.
  std::list<boost::shared_ptr<ParticleSystem>> m_systems;
  std::unordered_map<const ParticleSystem*, std::list<boost::shared_ptr<ParticleSystem>>::iterator>
      m_places;
  // The next clean-up looks at every listed system, not only at those its update names.
  bool m_sweepDue = true;
  mutable std::mutex m_descriptionsLock;
  std::map<cString, boost::shared_ptr<ParticleDescription>> m_descriptions;
  // The folder of the last particle file loaded (with its "/"), under the same lock.
  cString m_libraryFolder;
  std::vector<D3DXMATRIX> m_transformStack;
  int64_t m_frameWork = 0;
  ParticleDrawWork m_frameDraw;
  bool m_frameWorkCutReported = false;
  bool m_frameDrawCutReported = false;
  // A draw found the transform stack empty and said so.
  bool m_toldEmptyStack = false;
};

// Loads every "*.xml" of the folder through the renderer, in the order the search
// gives them; an empty name, or one that ends in "/", loads nothing. Loader thread.
void xLoadParticleDirectory(const cString& folder);
