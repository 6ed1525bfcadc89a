#pragma once
// The receiver of the network's game messages, which turns them into game events.

#include <cstdint>

// The receiver of game messages that the network system calls for every
// message from another player and for every message sent to self: rebuilds
// the event, runs a "GOCtor" event's receive hook at once and queues any
// other event without a receiver for the next update.
//
// Messages come from other players and are untrusted: one whose event name is empty,
// longer than the message, or holds a blank or a control character is dropped before any
// look-up, one that cannot be rebuilt is dropped with a log line, "GOCtor" and
// "GODtor" are acted on only when the host sent them (CommsSystem::GetMessageSender),
// and no exception leaves the handler. The drops of one sender are reported a few
// times in a while; the rest are handled without reports. Returns whether the event
// was taken.
bool CommsMessageHandler(const std::uint8_t* data, std::int16_t length);

// Called with a player event before the game hears it: when the event ends the session
// or a player's part in it (Kicked, HostTerminatedSession, ConnectionLost, PlayerLeft),
// the game messages received before it that still wait on the event queue are delivered
// first, so that a game hears everything sent to it before the end (its final scores).
// Without an event manager (after the game's shutdown destroyed it) nothing is done.
void DeliverReceivedBefore(std::int16_t playerEvent);
