#pragma once
// Platform event notifications. This platform raises none of them, so the
// script registrations keep nothing; the action dispatch below is what a
// platform raising the action event would run.
#include <cstdint>
#include <functional>

// The callback of RegisterForEvent_ActionPressed: the two halves of the action value.
using ActionPressedCallback = std::function<void(int low, int high)>;

// Logs "ActionPressed: 0x%X 0x%X\n" and "ActionPressed: %u %u\n" with the low
// and high 16 bits of the value, then calls the callback (low, high) when it is set.
void ActionPressedDispatch(const ActionPressedCallback& callback, uint32_t value);
