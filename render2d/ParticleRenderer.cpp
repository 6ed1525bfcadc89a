#include "render2d/ParticleRenderer.h"

#include <algorithm>

ParticleRenderer::ParticleRenderer() = default;

ParticleRenderer::~ParticleRenderer() = default;

void ParticleRenderer::AddParticleSystem(const boost::shared_ptr<ParticleSystem>& system) {
  if (system) m_systems.push_back(system);
}

void ParticleRenderer::RemoveParticleSystem(const boost::weak_ptr<ParticleSystem>& system) {
  boost::shared_ptr<ParticleSystem> live = system.lock();
  if (!live) return;
  auto it = std::find(m_systems.begin(), m_systems.end(), live);
  if (it == m_systems.end()) return;
  // Moved out before it is released: ending a system must not run while
  // the list is being changed.
  boost::shared_ptr<ParticleSystem> removed = *it;
  m_systems.erase(it);
}

void ParticleRenderer::CreateDeviceObjects() {}

void ParticleRenderer::ReleaseDeviceObjects() {}

void ParticleRenderer::ResetDevice() {}
