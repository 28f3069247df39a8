// How a JSON field becomes a property: the rules of CPropertySet::FromJson, shared with the
// appearance reader that applies a JSON object without building the property set first.
#pragma once

#include <string>

namespace bson {
class BSONElement;
}

namespace qel {

// The text kept for a scalar JSON value: a string up to its first NUL byte, a number in
// decimal, a boolean as the "1" or "0" of the bool text form. False for any other kind.
bool JsonScalarText(const bson::BSONElement& element, std::string& text);

// Whether a field makes a property at all: every scalar with a text, every object and
// every array with at least one item; null and empty arrays make none.
bool JsonFieldKept(const bson::BSONElement& element);

}  // namespace qel
