#include "net/CommsSystem.h"

CommsSystem::CommsSystem() : m_isHost(false), m_isSinglePlayerGame(true), m_hostID(0) {}

CommsSystem::~CommsSystem() = default;

void CommsSystem::Tick(bool) { ++m_ticks; }
