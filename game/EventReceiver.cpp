/*
 * Supplies do-nothing defaults, so a receiver overrides only the hooks it needs.
 */
#include "game/EventReceiver.h"

EventReceiver::~EventReceiver() = default;

void EventReceiver::MutateEvent(boost::intrusive_ptr<GameEvent>&) {}

void EventReceiver::OnEvent(boost::intrusive_ptr<GameEvent>&) {}
