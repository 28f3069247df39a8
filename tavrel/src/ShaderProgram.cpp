/*
 * Keeps a program's name and language as given at creation.
 */
#include "tavrel/ShaderProgram.h"

namespace qel {

CShaderProgram::CShaderProgram(const std::wstring& name, int language) : m_name(name), m_language(language) {}

CShaderProgram::~CShaderProgram() = default;

}  // namespace qel
