/*
 * Takes three texts by value and moves them, so temporaries aren't copied.
 */
#include "CAppearanceIndex.h"

#include <utility>

namespace qel {

CAppearanceIndex::CAppearanceIndex(std::string id, std::string name, std::string thumbnail)
    : m_id(std::move(id)), m_name(std::move(name)), m_thumbnail(std::move(thumbnail)) {}

}  // namespace qel
