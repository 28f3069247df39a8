// One entry of the material index built from a library file: an appearance's identifier,
// name and thumbnail, listed under its category without reading the appearance itself.
#pragma once

#include <string>

namespace qel {

class CAppearanceIndex {
public:
    CAppearanceIndex(std::string id, std::string name, std::string thumbnail);

    std::string m_id;         // the appearance's "id"
    std::string m_name;       // its "name"
    std::string m_thumbnail;  // its "Thumbnail"
};

}  // namespace qel
