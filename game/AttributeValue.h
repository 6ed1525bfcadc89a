#pragma once
// The values an attribute holds: one value, a collection, and their types.

#include <boost/variant.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <vector>

#include "foundation/String.h"

class GameObject;

// The type of an attribute value or of a collection's elements; it equals the
// alternative index of AttributeValue and AttributeCollection.
enum eAttributeType : std::int32_t {
  ATTRIBUTE_INT = 0,
  ATTRIBUTE_STRING = 1,
  ATTRIBUTE_GAMEOBJECT = 2,
  ATTRIBUTE_BOOL = 3,
};

// Where a replicated value comes from. No value is named and the engine reads
// none: descriptions store and copy it as scripts give it.
enum eReplicationSource : std::int32_t {};

// One attribute value. A GameObject value is a weak reference taken from the
// game-object manager's shared pointer: it never keeps its object alive and
// expires when the manager destroys the object. A new value holds int 0.
typedef boost::variant<std::int32_t, cString, boost::weak_ptr<GameObject>, bool> AttributeValue;

// One attribute collection: a list of values of one type.
typedef boost::variant<std::vector<std::int32_t>, std::vector<cString>,
                       std::vector<boost::weak_ptr<GameObject>>, std::vector<bool>>
    AttributeCollection;

// int 0, the empty string, an empty reference or false.
AttributeValue MakeDefaultAttributeValue(eAttributeType type);
