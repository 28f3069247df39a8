/*
 * Defines the previewer's destructor out of line, with default member-wise destruction.
 */
#include "CAppearancePreviewer.h"

namespace qel {

CAppearancePreviewer::~CAppearancePreviewer() = default;

}  // namespace qel
