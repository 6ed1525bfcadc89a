#include "game/GameObjectView.h"

#include "game/GameObject.h"

GameObjectView::GameObjectView()
    : m_owner(nullptr),
      m_ownerX(0.0f),
      m_ownerY(0.0f),
      m_timeStamp(0),
      m_hasTimeStamp(false),
      m_timeRate(1.0f) {}

GameObjectView::~GameObjectView() = default;

void GameObjectView::SetOwner(GameObject* owner) {
  m_owner = owner;
  if (owner) {
    m_ownerX = owner->GetX();
    m_ownerY = owner->GetY();
  }
}

void GameObjectView::Advance(std::uint32_t now) {
  const std::uint32_t elapsed = m_hasTimeStamp ? now - m_timeStamp : 0;
  m_timeStamp = now;
  m_hasTimeStamp = true;
  OnAdvance(float(elapsed) * m_timeRate);
}

void GameObjectView::OnAdvance(float) {}
