#pragma once
// OptionValue: the value of an option choice and of a registry setting, a
// 32-bit signed integer (alternative 0) or a text (alternative 1). Two values
// are equal when they hold the same alternative with equal content.

#include <boost/variant.hpp>

#include "foundation/String.h"

typedef boost::variant<int, cString> OptionValue;
