#include "world/View.h"

#include <boost/weak_ptr.hpp>

#include "foundation/String.h"
