/*
 * Forwards pad calls to one shared backend, created on demand or installed beforehand, after
 * refusing users outside 0-3 so that backends can index their slots unchecked.
 */
#include "compat/xinput/XInput.h"

#include "compat/xinput/null/NullPadBackend.h"
#include "compat/xinput/sdl/SdlPadBackend.h"

#include <memory>

namespace plat {
namespace {

std::unique_ptr<PadBackend>& Installed() {
  static std::unique_ptr<PadBackend> backend;
  return backend;
}

PadBackend& Backend() {
  auto& backend = Installed();
  if (!backend) backend = std::make_unique<SdlPadBackend>();
  return *backend;
}

bool ValidUser(int user) { return user >= 0 && user < kPadCount; }

}  // namespace

PadResult GetPadState(int user, PadState* state) {
  if (!ValidUser(user) || !state) return PadResult::NotConnected;
  return Backend().GetState(user, state);
}

PadResult SetPadVibration(int user, uint16_t leftMotor, uint16_t rightMotor) {
  if (!ValidUser(user)) return PadResult::NotConnected;
  return Backend().SetVibration(user, leftMotor, rightMotor);
}

// Busy would count as not connected too, since only Success passes.
bool IsPadConnected(int user) {
  PadState ignored;
  return GetPadState(user, &ignored) == PadResult::Success;
}

void OpenPads() { Backend().Open(); }

void ClosePads() { Backend().Close(); }

NullPadBackend& InstallNullPadBackend() {
  auto backend = std::make_unique<NullPadBackend>();
  // Taken before the move empties the local pointer; the reference holds until another install
  // replaces this backend, which destroys it at once.
  NullPadBackend& result = *backend;
  Installed() = std::move(backend);
  return result;
}

void InstallSdlPadBackend() { Installed() = std::make_unique<SdlPadBackend>(); }

}  // namespace plat
