#include "CPartAssembling.h"

#include <map>
#include <memory>

#include <kernou/Referenced.h>
#include <kernou/StringTrans.h>
#include <tavrel/Shader.h>
#include <tavrel/ShaderProgram.h>
#include <tavrel/ShaderProgramManager.h>
#include <tavrel/ShaderUniform.h>

#include "CAppearanceLibraryManager.h"
#include "CAppearanceType.h"
#include "CGLSLPartAssembling.h"
#include "CHLSLPartAssembling.h"
#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"
#include "CTranslateContext.h"

namespace qel {

namespace {

// The language a program is cached with; its two shaders carry the language they are written in.
const int kProgramLanguage = 0;

// Registers the auto-link uniforms of one stage on its shader. The index given to the
// rendering core tells sources of one kind apart: it counts the earlier entries of the same
// source type in this stage, in uniform-name order, unknown sources counted but not added.
void RegisterAutoLinkUniforms(const CShaderPart::DeclarationMap& autoLinkUniforms, CShader* shader) {
    std::map<CShaderUniform::EnAutoLinkSourceType, int> counters;
    for (const auto& entry : autoLinkUniforms) {
        const CShaderUniform::EnAutoLinkSourceType source = CShaderUniform::GetAutoLinkSourceTypeByName(entry.second);
        const auto seen = counters.find(source);
        int index = 0;
        if (seen != counters.end())
            index = ++seen->second;
        else
            counters[source] = 0;
        if (source != CShaderUniform::AUTO_LINK_NONE) shader->AddAutoLinkUniform(entry.first, source, index);
    }
}

}  // namespace

CPartAssembling* CPartAssembling::CreatePartAssembling(EnShaderLanguage language) {
    if (ResolveShaderLanguage(language) == GLSL) return new CGLSLPartAssembling();
    return new CHLSLPartAssembling();
}

CPartAssembling::CPartAssembling() : m_shaderLanguage(FromRenderSystem) {}

CPartAssembling::CPartAssembling(const CPartAssembling& other) = default;

CPartAssembling& CPartAssembling::operator=(const CPartAssembling& other) = default;

CPartAssembling::~CPartAssembling() = default;

CShaderProgram* CPartAssembling::CreateProgram(CTranslateContext& context, CAppearanceType* type) {
    if (!type) return nullptr;
    m_programKey = type->GetName();
    const CAppearanceLibraryManager::EnShaderLevelOfDetail lod = context.m_pManager->GetShaderLevelOfDetail();

    if (!type->NeedAssembling(lod)) {
        // A one-part type always uses its part, whatever the instance switches.
        const std::vector<std::string>& parts = type->GetProgramParts(lod);
        if (parts.empty()) return nullptr;
        const std::shared_ptr<CShaderProgramPart> part =
            CShaderProgramPartManager::Instance().FindPart(parts.front(), ShaderLanguageName(m_shaderLanguage));
        if (!part) return nullptr;
        m_programKey += parts.front();
        m_usedParts.push_back(parts.front());
        return CreateProgram(part->GetVS(), part->GetFS());
    }

    if (!CollectParts(context, type)) return nullptr;
    if (!GeneratorCanFail()) {
        // A program built before under the key never uses texts again, and writing them
        // reads the function files from disk. Only looked up: a miss makes the entry below.
        const std::wstring name = GStdStringTrans::StringToWString(m_programKey);
        CShaderProgram* built = CShaderProgramManager::GetInstance()->FindProgram(name);
        if (built && built->GetVertexShader()) return built;
    }
    if (!GenerateShaderSource(context.m_pManager->GetLibraryPath())) return nullptr;
    return CreateProgram(m_vertexSource, m_fragmentSource);
}

bool CPartAssembling::CollectParts(CTranslateContext& context, CAppearanceType* type) {
    const std::vector<std::string>& parts = type->GetProgramParts(context.m_pManager->GetShaderLevelOfDetail());
    if (parts.empty()) return false;

    const std::string language = ShaderLanguageName(m_shaderLanguage);
    std::size_t taken = 0;
    for (const std::string& id : parts) {
        const std::shared_ptr<CShaderProgramPart> part = CShaderProgramPartManager::Instance().FindPart(id, language);
        if (!part || !part->IsValid(context)) continue;
        m_usedParts.push_back(id);
        m_programKey += id;
        ++taken;
    }
    // Without a single part there is nothing to draw with; an empty program would otherwise
    // be cached under the type name alone and handed out as if it were one.
    return taken > 0;
}

CShaderProgram* CPartAssembling::CreateProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    CShaderProgramManager* programs = CShaderProgramManager::GetInstance();
    const std::wstring name = GStdStringTrans::StringToWString(m_programKey);
    CShaderProgram* program = programs->GetOrCreate(name, kProgramLanguage);
    if (!program) return nullptr;
    // Built before under this key: the same combination of parts gives the same program.
    if (program->GetVertexShader()) return program;

    // Declared vertex first, so the fragment shader's reference goes first on the way out.
    const CRefPtr<CShader> vertexShader = programs->GetOrCreateShader(name + L"VS", CShader::VERTEX_SHADER, m_shaderLanguage);
    const CRefPtr<CShader> fragmentShader =
        programs->GetOrCreateShader(name + L"FS", CShader::FRAGMENT_SHADER, m_shaderLanguage);
    // The program stays without shaders, so a later call under the key tries again.
    if (!vertexShader || !fragmentShader) return nullptr;

    vertexShader->LoadShaderFromStr(vertexSource);
    fragmentShader->LoadShaderFromStr(fragmentSource);
    program->SetVertexShader(vertexShader.get());
    program->SetFragmentShader(fragmentShader.get());

    const std::string language = ShaderLanguageName(m_shaderLanguage);
    for (const std::string& id : m_usedParts) {
        const std::shared_ptr<CShaderProgramPart> part = CShaderProgramPartManager::Instance().FindPart(id, language);
        if (!part) continue;
        RegisterAutoLinkUniforms(part->GetAutoLinkUniformsVS(), vertexShader.get());
        RegisterAutoLinkUniforms(part->GetAutoLinkUniformsFS(), fragmentShader.get());
    }
    return program;
}

}  // namespace qel
