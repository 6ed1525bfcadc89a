#include "game/GameObjectMovement.h"

GameObjectMovement::GameObjectMovement() = default;

GameObjectMovement::~GameObjectMovement() = default;

void GameObjectMovement::Start() {}
