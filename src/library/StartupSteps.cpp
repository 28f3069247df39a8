#include "library/StartupSteps.h"

namespace qel {
namespace startup {

void AddShaderPartFile(const std::string&) {}

void RegisterAppearanceType(const CPropertySet&) {}

void ReadLibraryConfiguration(CAppearanceLibraryManager&, const std::string&) {}

}  // namespace startup
}  // namespace qel
