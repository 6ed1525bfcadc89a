#pragma once

#include <cstdint>

class GameObject;

// What a game object needs of the views that draw it: an owner, and advancing
// with the game time. A view has at most one owner, stored as a plain pointer;
// the owner clears it when it lets the view go or is deleted. The drawing
// views of the world derive from this class.
class GameObjectView {
 public:
  GameObjectView();
  virtual ~GameObjectView();

  // Stores the owner (null for none); a new owner's position is copied into
  // the view's copy of the owner position.
  void SetOwner(GameObject* owner);
  GameObject* GetOwner() const { return m_owner; }
  float GetOwnerX() const { return m_ownerX; }
  float GetOwnerY() const { return m_ownerY; }

  // Takes the new time stamp and updates the view by the time elapsed since
  // the previous one, multiplied by the time rate.
  virtual void Advance(std::uint32_t now);
  std::uint32_t GetTimeStamp() const { return m_timeStamp; }
  float GetTimeRate() const { return m_timeRate; }
  void SetTimeRate(float rate) { m_timeRate = rate; }

 protected:
  // Called by Advance with the scaled elapsed time; the base does nothing.
  virtual void OnAdvance(float elapsed);

 private:
  GameObject* m_owner;
  float m_ownerX;
  float m_ownerY;
  std::uint32_t m_timeStamp;
  bool m_hasTimeStamp;
  float m_timeRate;
};
