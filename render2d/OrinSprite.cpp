#include "render2d/OrinSprite.h"

namespace {

struct SpriteState {
  bool failNextCreate = false;
  std::vector<std::string> calls;
};

SpriteState& State() {
  static SpriteState state;
  return state;
}

void Record(const char* call) {
  // Frames come every turn: keep the record bounded in a long run.
  std::vector<std::string>& calls = State().calls;
  if (calls.size() > 4096) calls.erase(calls.begin(), calls.begin() + 2048);
  calls.emplace_back(call);
}

}  // namespace

bool cOrinSprite::CreateDeviceObjects() {
  Record("CreateDeviceObjects");
  if (State().failNextCreate) {
    State().failNextCreate = false;
    return false;
  }
  return true;
}

void cOrinSprite::ReleaseDeviceObjects() { Record("ReleaseDeviceObjects"); }
void cOrinSprite::OnLostDevice() { Record("OnLostDevice"); }
void cOrinSprite::OnResetDevice() { Record("OnResetDevice"); }
void cOrinSprite::BeginFrame() { Record("BeginFrame"); }
void cOrinSprite::BeginBatch() { Record("BeginBatch"); }
void cOrinSprite::EndBatch() { Record("EndBatch"); }
void cOrinSprite::FailNextCreate() { State().failNextCreate = true; }
const std::vector<std::string>& cOrinSprite::GetCalls() { return State().calls; }
void cOrinSprite::ClearCalls() { State().calls.clear(); }
