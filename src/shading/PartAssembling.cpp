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

// Whether the program was built with both shaders in the language. The cache files programs
// by key alone, and a key names the same parts in both languages, so a program built before
// a change of render system has the other language's shaders.
bool IsBuiltIn(const CShaderProgram* program, EnShaderLanguage language) {
    if (!program) return false;
    const CShader* vertex = program->GetVertexShader();
    const CShader* fragment = program->GetFragmentShader();
    return vertex && fragment && vertex->GetLanguage() == language && fragment->GetLanguage() == language;
}

// One stage's shader of the name for a program: the cache's shader of that name, made on
// first use. Null when the name is held by a shader of the other stage. The cache's shader
// of the name is not taken when it is of another language, nor when the program is being
// rebuilt in a new language (that shader is already loaded and linked for another
// program's texts): the program then gets a new shader of the language, which it owns.
CRefPtr<CShader> StageShader(CShaderProgramManager& programs, const std::wstring& name, CShader::EnShaderType stage,
                             EnShaderLanguage language, bool rebuilding) {
    if (!rebuilding) {
        CShader* cached = programs.GetOrCreateShader(name, stage, language);
        if (!cached || cached->GetLanguage() == language) return CRefPtr<CShader>(cached);
    }
    return CRefPtr<CShader>(new CShader(name, stage, language));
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

    if (GeneratorCanFail()) {
        if (!AssembleParts(context, type)) return nullptr;
        return CreateProgram(m_vertexSource, m_fragmentSource);
    }
    // A generator that cannot fail: a program built before under the key never uses texts
    // again, and writing them reads the function files, so the cache is asked in between.
    if (!CollectUsedParts(context, type)) return nullptr;
    if (CShaderProgram* built = FindBuiltProgram()) return built;
    if (!GenerateShaderSource(context.m_pManager->GetLibraryPath())) return nullptr;
    return CreateProgram(m_vertexSource, m_fragmentSource);
}

bool CPartAssembling::AssembleParts(CTranslateContext& context, CAppearanceType* type) {
    if (!CollectUsedParts(context, type)) return false;
    return GenerateShaderSource(context.m_pManager->GetLibraryPath());
}

bool CPartAssembling::CollectUsedParts(CTranslateContext& context, CAppearanceType* type) {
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

CShaderProgram* CPartAssembling::FindBuiltProgram() const {
    CShaderProgram* program =
        CShaderProgramManager::GetInstance()->FindProgram(GStdStringTrans::StringToWString(m_programKey));
    return IsBuiltIn(program, m_shaderLanguage) ? program : nullptr;
}

CShaderProgram* CPartAssembling::CreateProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    CShaderProgramManager* programs = CShaderProgramManager::GetInstance();
    const std::wstring name = GStdStringTrans::StringToWString(m_programKey);
    CShaderProgram* program = programs->GetOrCreate(name, kProgramLanguage);
    if (!program) return nullptr;
    // Built before under this key: the same combination of parts gives the same program.
    if (IsBuiltIn(program, m_shaderLanguage)) return program;

    // A program with shaders of the other language was built before the render system
    // changed; it gets shaders of this language in their place.
    const bool rebuilding = program->GetVertexShader() != nullptr;
    // Declared vertex first, so the fragment shader's reference goes first on the way out.
    const CRefPtr<CShader> vertexShader =
        StageShader(*programs, name + L"VS", CShader::VERTEX_SHADER, m_shaderLanguage, rebuilding);
    const CRefPtr<CShader> fragmentShader =
        StageShader(*programs, name + L"FS", CShader::FRAGMENT_SHADER, m_shaderLanguage, rebuilding);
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
