// The JSON reader: turns the text of one JSON object into a document.
#pragma once

#include <string>

#include "bson/BSONExport.h"
#include "bson/BSONObj.h"

namespace bson {

// The text ends at its first NUL byte. An empty text gives the empty object; any other text
// must hold exactly one JSON object, with white space around it allowed. Text that does not
// parse raises assertion 10340, "Failure parsing JSON string near: " followed by up to 10
// bytes of the text from where reading stopped.
QELBSON_API BSONObj fromjson(const std::string& text);
// The same for a text the caller has no further use for: the document takes it over and
// reads it where it lies, instead of copying it first.
QELBSON_API BSONObj fromjson(std::string&& text);

// As above. With a length pointer, reading stops after the first object and the white space
// behind it, whatever follows, and the number of bytes read is stored there (0 for an empty
// text); syntax errors inside the object still raise.
QELBSON_API BSONObj fromjson(const char* text, int* len = nullptr);

}  // namespace bson
