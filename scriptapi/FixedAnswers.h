#pragma once
// The bodies of the platform-service script functions that this platform
// answers with a fixed result. Each is instantiated with the parameter list of
// the script function it serves, so a call with other parameters fails in the
// binding as it would on a platform with the service; the arguments are
// ignored, and callbacks among them are neither kept nor called.

template <class... Parameters>
bool AnswerTrue(Parameters...) {
  return true;
}

template <class... Parameters>
bool AnswerFalse(Parameters...) {
  return false;
}

template <int Value, class... Parameters>
int AnswerNumber(Parameters...) {
  return Value;
}

template <class... Parameters>
void DoNothing(Parameters...) {}
