#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <vector>

#include "foundation/Singleton.h"
#include "render2d/ParticleSystem.h"

// Owns every live particle system through shared pointers; a system ends when
// the renderer lets it go and nothing else holds it.
class ParticleRenderer : public Singleton<ParticleRenderer> {
 public:
  ParticleRenderer();
  ~ParticleRenderer();

  void AddParticleSystem(const boost::shared_ptr<ParticleSystem>& system);
  // Removes the first shared pointer to a live system; nothing when the
  // system is gone or not listed.
  void RemoveParticleSystem(const boost::weak_ptr<ParticleSystem>& system);
  const std::vector<boost::shared_ptr<ParticleSystem>>& GetParticleSystems() const {
    return m_systems;
  }

  void CreateDeviceObjects();
  void ReleaseDeviceObjects();
  void ResetDevice();

 private:
  std::vector<boost::shared_ptr<ParticleSystem>> m_systems;
};
