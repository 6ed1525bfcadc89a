/*
 * Drives an object to a target point in small time steps, turning, accelerating and braking within
 * limits read from integer attributes. Start loads the clock, speed and heading into members;
 * Update turns the time since the last step into seconds and passes it to the shared Steer, which
 * changes speed and heading by reference and publishes them. Steer moves the object itself only on
 * arrival. Otherwise the caller places it from the returned step, and the starmap kind also places
 * and banks its model. Update returns false once the target is reached.
 */
#include "world/SteeringMovements.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "game/GameObject.h"
#include "game/GameObjectView.h"
#include "world/GameObjectModel3DView.h"
#include "world/MovementAttributes.h"

using movement::AddIntAttribute;
using movement::ReadInt;
using movement::TruncToInt;
using movement::WriteInt;

namespace {

const float kPi = 3.14159274f;
const float kTwoPi = 6.28318548f;
const float kHalfPi = 1.57079637f;

std::uint32_t Now() { return std::uint32_t(xGetGameClock().GetTime()); }

// A limit of 0 means none: the largest float.
float Limit(std::int32_t value) { return value == 0 ? FLT_MAX : float(value); }

// The attribute indices one steering step reads and writes.
struct SteeringIndices {
  // All are plain ints, so the compiler can't notice two of them swapped: LookUp must list the
  // names in exactly this order.
  int maxAcceleration, maxSpeed, maxTurning, endX, endY, deltaDirection, currentSpeed,
      currentDirection;
};

// From a holder or a description list.
template <class Source>
SteeringIndices LookUp(const Source& holder) {
  auto index = [&](const char* name) { return holder.GetAttributeIndex(cString(name)); };
  return {index("MaxAcceleration"),
          index("MaxSpeed"),
          index("MaxTurning"),
          index("EndX"),
          index("EndY"),
          index("DeltaDirection"),
          index("CurrentSpeed"),
          index("CurrentDirection")};
}

// What one step hands to the model of a ship.
struct SteeringStep {
  // When true, velocity and turn are still 0 and the object already stands on the target.
  bool arrived = false;
  float px = 0.0f, py = 0.0f;  // the position before the step
  float vx = 0.0f, vy = 0.0f;  // the new velocity
  float dt = 0.0f;             // seconds
  float turn = 0.0f;           // the turn applied, radians
  // FLT_MAX when the attribute sets no limit.
  float maxSpeed = 0.0f;
};

// The steering step shared by both kinds, from the limits on; the clock step (dt) has
// been taken by the caller.
SteeringStep Steer(AttributeHolder& holder, const SteeringIndices& at, GameObject* object, float dt,
                   float& theta, float& speed) {
  SteeringStep step;
  const float A = Limit(ReadInt(holder, at.maxAcceleration));
  const float S = Limit(ReadInt(holder, at.maxSpeed));
  // Radians per second, unlike the directions published below, which are in degrees.
  const float W = Limit(ReadInt(holder, at.maxTurning));
  const float tx = float(ReadInt(holder, at.endX));
  const float ty = float(ReadInt(holder, at.endY));
  step.dt = dt;
  step.maxSpeed = S;

  const boost::shared_ptr<GameObjectView> view = object->GetView();
  float hx = 1.0f, hy = 0.0f;
  if (view) {
    hx = std::cos(theta);
    hy = std::sin(theta);
  }
  const float vx = float(double(speed) * hx);
  const float vy = float(double(speed) * hy);

  step.px = object->GetX();
  step.py = object->GetY();
  const float dx = float(double(tx) - step.px);
  const float dy = float(double(ty) - step.py);
  const float dist = float(std::sqrt(double(dx) * dx + double(dy) * dy));

  // Near is not enough: a fast object must first brake below A, or it would stop dead from speed.
  // Speed and heading stay as they were.
  if (dist < 1.0f && speed < A) {
    object->SetPos(tx, ty);
    if (view) view->SetDir(view->GetDir());
    WriteInt(holder, at.deltaDirection, 0);
    step.arrived = true;
    return step;
  }

  // Both angles are brought up from negative values before subtracting, then the difference is
  // folded to the shorter way round. Target at 350 degrees, heading 10: 340 becomes -20, a small
  // turn back instead of almost a full circle.
  float phi = float(std::atan2(double(dy), double(dx)));
  if (phi < 0.0f) phi = float(double(phi) + kTwoPi);
  float heading = theta;
  if (heading < 0.0f) heading = float(double(heading) + kTwoPi);
  float delta = float(double(phi) - heading);
  if (delta > kPi) delta = float(double(delta) - kTwoPi);
  if (delta < -kPi) delta = float(double(delta) + kTwoPi);
  // The largest turn this step allows: 2 rad/s over 0.05 s gives 0.1 rad, so a wanted turn of 0.5
  // is cut to 0.1.
  const float m = float(double(W) * dt);
  float wx = dx, wy = dy, turn = delta;
  if (std::fabs(delta) > m) {
    turn = delta > 0.0f ? m : -m;
    // Rotates the heading by the allowed turn and stretches it to length dist, so that the
    // division by dist below works for this vector as for the direct one.
    const double c = std::cos(double(turn)), s = std::sin(double(turn));
    wx = float((hx * c - hy * s) * dist);
    wy = float((hx * s + hy * c) * dist);
  }

  // The wanted speed falls with the distance, which makes the object brake in time. With A = 100
  // it is 200 at distance 400 and 50 at distance 25; stopping from there takes only half of A.
  const float u = std::min(float(std::sqrt(double(dist) * A)), S);
  // The change still missing between the current velocity and the wanted one; only its direction
  // is used.
  const float sx = float(double(wx) * u / dist - vx);
  const float sy = float(double(wy) * u / dist - vy);
  const float length = float(std::sqrt(double(sx) * sx + double(sy) * sy));
  float nx = 1.0f, ny = 1.0f;
  if (length > 0.00001f) {
    nx = float(double(sx) / length);
    ny = float(double(sy) / length);
  }
  // The change is A * dt long, not shortened when less is missing.
  float nvx = float(vx + double(nx) * A * dt);
  float nvy = float(vy + double(ny) * A * dt);
  const double newSpeed = std::sqrt(double(nvx) * nvx + double(nvy) * nvy);
  // Scales both parts alike, so the direction survives: (300, 400) under a limit of 250 becomes
  // (150, 200).
  if (newSpeed > S) {
    nvx = float(double(nvx) * S / newSpeed);
    nvy = float(double(nvy) * S / newSpeed);
  }
  // The heading follows the resulting velocity, so it can differ from the old heading plus turn.
  theta = float(std::atan2(double(nvy), double(nvx)));
  speed = float(std::sqrt(double(nvx) * nvx + double(nvy) * nvy));

  // The attributes get whole numbers, while the exact values go on in theta and speed; stepping
  // from the attributes would lose small changes.
  WriteInt(holder, at.currentSpeed, TruncToInt(speed));
  WriteInt(holder, at.currentDirection, TruncToInt(double(theta) * 180.0 / kPi));
  WriteInt(holder, at.deltaDirection, TruncToInt(double(turn) * 180.0 / kPi));
  step.vx = nvx;
  step.vy = nvy;
  step.turn = turn;
  return step;
}

// Not for an arrived step: its zero velocity would put the object back where it was before the
// step.
void PlaceAfterStep(GameObject* object, const SteeringStep& step) {
  object->SetPos(float(step.px + double(step.vx) * step.dt),
                 float(step.py + double(step.vy) * step.dt));
}

}  // namespace

// ---------------------------------------------------------------------------
// Both kinds

SteeringMovement::SteeringMovement(const cString& name) : GameObjectMovement(name) {}

// Must run before the first Update, or the first dt would span the whole clock reading.
// "LastUpdate" is written only here; later steps advance just the member.
void SteeringMovement::Start() {
  m_lastUpdate = Now();
  WriteInt(*this, "LastUpdate", std::int32_t(m_lastUpdate));
  m_speed = float(ReadInt(*this, "CurrentSpeed"));
  m_direction = float(double(ReadInt(*this, "CurrentDirection")) * kPi / 180.0);
}

// ---------------------------------------------------------------------------
// Inertia

namespace {
// Looked up once with the class's list and used by index in every update.
SteeringIndices g_inertiaIndices;
}  // namespace

InertiaMovement::InertiaMovement() : SteeringMovement(TypeName()) {}

const cString& InertiaMovement::TypeName() {
  static const cString name("Inertia");
  return name;
}

AttributeDescriptionListPtr InertiaMovement::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    for (const char* name : {"LastUpdate", "MaxAcceleration", "MaxTurning", "MaxSpeed",
                             "CurrentSpeed", "CurrentDirection", "DeltaDirection", "EndX", "EndY"})
      AddIntAttribute(*l, name);
    // Update uses these indices without a look-up, so this list must have been built before the
    // first step.
    g_inertiaIndices = LookUp(*l);
    return l;
  }();
  return list;
}

bool InertiaMovement::Update(GameObject* object, std::uint32_t) {
  const std::uint32_t now = Now();
  // The unsigned difference stays right when the 32-bit millisecond clock wraps between two
  // updates.
  const float dt = float(now - m_lastUpdate) / 1000.0f;
  m_lastUpdate = now;
  const SteeringStep step = Steer(*this, g_inertiaIndices, object, dt, m_direction, m_speed);
  if (step.arrived) return false;
  PlaceAfterStep(object, step);
  return true;
}

// ---------------------------------------------------------------------------
// StarmapSpaceship

StarmapSpaceshipMovement::StarmapSpaceshipMovement() : SteeringMovement(TypeName()) {}

const cString& StarmapSpaceshipMovement::TypeName() {
  static const cString name("StarmapSpaceship");
  return name;
}

AttributeDescriptionListPtr StarmapSpaceshipMovement::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    for (const char* name :
         {"LastUpdate", "MaxAcceleration", "MaxTurning", "MaxSpeed", "CurrentSpeed",
          "CurrentDirection", "BankLow", "BankHigh", "DeltaDirection", "EndX", "EndY"})
      AddIntAttribute(*l, name);
    return l;
  }();
  return list;
}

bool StarmapSpaceshipMovement::Update(GameObject* object, std::uint32_t) {
  // A missing view also ends up as null here.
  GameObjectModel3DView* model = dynamic_cast<GameObjectModel3DView*>(object->GetView().get());
  if (!model) {
    // Without its model the ship still steers its object; only the model is skipped.
    xAssertFailed("modelview",
                  "You must ONLY use the StarmapSpaceshipMovement controller with a Model3D view");
  }
  const std::uint32_t now = Now();
  const float dt = float(now - m_lastUpdate) / 1000.0f;
  // Leaves m_lastUpdate alone, so short intervals add up instead of being lost: updates 4 ms apart
  // step on the third, with dt = 0.012.
  if (dt < 0.01f) return true;
  m_lastUpdate = now;
  const SteeringStep step = Steer(*this, LookUp(*this), object, dt, m_direction, m_speed);
  if (step.arrived) return false;
  if (model) {
    // Steering is flat; the model keeps its height.
    const orin::math::vector3f position = model->GetPosition();
    model->SetPosition(float(step.px + double(step.vx) * step.dt),
                       float(step.py + double(step.vy) * step.dt), position.z);
    // The limits are in degrees, the turn in radians. A turn of 0.1 with BankHigh 3 is held at
    // about 0.052.
    const float low = float(double(ReadInt(*this, "BankLow")) * kPi / 180.0);
    const float high = float(double(ReadInt(*this, "BankHigh")) * kPi / 180.0);
    float bank = step.turn;
    if (low > step.turn)
      bank = low;
    else if (step.turn > high)
      bank = high;
    // Steer has already updated m_speed. Half of top speed gives half the bank; without a speed
    // limit the ratio is practically 0 and the ship stays level.
    const float ratio = std::min(float(double(m_speed) / step.maxSpeed), 1.0f);
    model->SetRotation(0.0f, float(double(ratio) * bank), float(double(model->GetDir()) - kHalfPi));
  }
  PlaceAfterStep(object, step);
  return true;
}
