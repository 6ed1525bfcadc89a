/*
 * Holds the type name for concrete movements and supplies a start step that does nothing.
 */
#include "game/GameObjectMovement.h"

GameObjectMovement::GameObjectMovement(const cString& name) : m_name(name) {}

GameObjectMovement::~GameObjectMovement() = default;

void GameObjectMovement::Start() {}
