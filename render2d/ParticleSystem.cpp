#include "render2d/ParticleSystem.h"

ParticleSystem::ParticleSystem()
    : emitterPosition(0.0f, 0.0f, 0.0f), emitterOffset(0.0f, 0.0f, 0.0f) {}

ParticleSystem::~ParticleSystem() = default;
