#include "CHLSLPartAssembling.h"

namespace qel {

CHLSLPartAssembling::CHLSLPartAssembling() {
    m_shaderLanguage = HLSL;
}

CHLSLPartAssembling::CHLSLPartAssembling(const CHLSLPartAssembling& other) = default;

CHLSLPartAssembling& CHLSLPartAssembling::operator=(const CHLSLPartAssembling& other) = default;

CHLSLPartAssembling::~CHLSLPartAssembling() = default;

bool CHLSLPartAssembling::GenerateShaderSource(const std::string&) {
    // HLSL parts declare their uniforms only, so no whole HLSL stage can be written from them;
    // a type of several parts therefore gets no program under HLSL.
    m_vertexSource.clear();
    m_fragmentSource.clear();
    return false;
}

}  // namespace qel
