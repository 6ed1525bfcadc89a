/*
 * An empty cString class, with Boost's shared_ptr header included before it.
 */
#pragma once
#include <boost/shared_ptr.hpp>

class cString {};
