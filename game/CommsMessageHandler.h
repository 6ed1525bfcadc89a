#pragma once

#include <cstdint>

// The receiver of game messages that the network system calls for every
// message from another player and for every message sent to self: rebuilds
// the event, runs a "GOCtor" event's receive hook at once and queues any
// other event without a receiver for the next update.
//
// Messages come from other players and are untrusted: one that cannot be
// rebuilt is dropped with a log line, "GOCtor" and "GODtor" are acted on only
// when the host sent them (CommsSystem::GetMessageSender), and no exception
// leaves the handler. Returns whether the event was taken.
bool CommsMessageHandler(const std::uint8_t* data, std::int16_t length);
