#include "CShaderProgramPart.h"

#include <memory>
#include <vector>

#include <boost/filesystem/path.hpp>

#include <bson/bson.h>

#include "CAppearanceInstance.h"
#include "CPropertySet.h"
#include "CTranslateContext.h"
#include "model/FileText.h"
#include "shading/ShaderFileParser.h"

namespace qel {

CShaderPart::CShaderPart() = default;

CShaderPart::CShaderPart(const CShaderPart& other) = default;

CShaderPart& CShaderPart::operator=(const CShaderPart& other) = default;

CShaderPart::~CShaderPart() = default;

bool CShaderPart::FindUniform(const std::string& name) const {
    return m_uniforms.count(name) != 0;
}

CShaderProgramPart::CShaderProgramPart(ShaderPartType type) : m_partType(type), m_hasTexture(false) {}

CShaderProgramPart::CShaderProgramPart(const CShaderProgramPart& other) = default;

CShaderProgramPart& CShaderProgramPart::operator=(const CShaderProgramPart& other) = default;

CShaderProgramPart::~CShaderProgramPart() = default;

namespace {

// The description file read as a property set; false when it does not open or the set cannot
// be made. Text that is not JSON raises the reader's error, which the caller sees.
bool ReadDescription(const std::string& path, CPropertySet& description) {
    std::string text;
    if (!ReadFileText(path, text)) return false;
    return description.FromJson(bson::fromjson(text));
}

// The folder of the description file, where its stage files and their includes lie. A bare
// file name lies in the current folder; "." keeps the stage files there rather than at the
// root that an empty folder followed by "//" would name.
std::string PartFolder(const std::string& path) {
    const std::string folder = boost::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Reads one stage file with a parser of the render system's language, whatever language the
// description names. A file that does not open simply leaves the stage without source.
void ReadStage(CShaderPart& stage, CShaderFileParseContext& context, const std::string& fileName) {
    std::unique_ptr<CShaderFileParser> parser(CShaderFileParser::CreateShaderFileParser(&stage, FromRenderSystem));
    parser->Parse(context, fileName);
}

// Whether a fragment uniform has a texture sampler type of the part's language; only the
// fragment stage samples the appearance's textures.
bool SamplesTextures(const CShaderPart& fragment, const std::string& implementation) {
    const bool glsl = implementation == "GLSL";
    const std::string sampler2D = glsl ? "sampler2D" : "sampler";
    const std::string samplerCube = glsl ? "samplerCube" : "samplerCUBE";
    for (const auto& uniform : fragment.GetUniforms())
        if (uniform.second == sampler2D || uniform.second == samplerCube) return true;
    return false;
}

}  // namespace

std::shared_ptr<CShaderProgramPart> CShaderProgramPart::CreatePart(const std::string& path) {
    CPropertySet description;
    if (!ReadDescription(path, description)) return std::shared_ptr<CShaderProgramPart>();
    const std::string id = description.GetPropertyValue<std::string>("id");
    if (id.empty()) return std::shared_ptr<CShaderProgramPart>();

    const std::string type = description.GetPropertyValue<std::string>("type");
    const std::string implementation = description.GetPropertyValue<std::string>("implementation");
    const std::string vertex = description.GetPropertyValue<std::string>("vertex");
    const std::string fragment = description.GetPropertyValue<std::string>("fragment");
    auto part = std::make_shared<CShaderProgramPart>(type == "complete" ? Complete : Snippet);
    part->m_name = id;
    part->m_implementation = implementation;
    part->m_paramId = description.GetPropertyValue<std::string>("name");

    part->ReadStages(PartFolder(path), vertex, fragment);
    part->ReadDeclarations(description);
    part->m_hasTexture = SamplesTextures(part->m_partFS, implementation);
    return part;
}

void CShaderProgramPart::ReadStages(const std::string& folder, const std::string& vertex,
                                    const std::string& fragment) {
    CShaderFileParseContext context;
    // A complete part's stage files declare what the part needs.
    context.m_bParseDeclarations = m_partType == Complete;
    context.m_folder = folder;
    ReadStage(m_partVS, context, vertex);
    // Each stage expands its includes on its own.
    context.m_includedFiles.clear();
    ReadStage(m_partFS, context, fragment);
}

void CShaderProgramPart::ReadDeclarations(const CPropertySet& description) {
    if (m_partType == Complete) {
        // Its other declarations are those its sources declare, and it has no function files.
        ReadStringMap(description, "vs_autoLinkUniforms", m_partVS.GetAutoLinkUniforms());
        ReadStringMap(description, "fs_autoLinkUniforms", m_partFS.GetAutoLinkUniforms());
        return;
    }
    ReadStringMap(description, "attributes", m_partVS.GetAttributes());
    ReadStringMap(description, "vs_uniforms", m_partVS.GetUniforms());
    ReadStringMap(description, "fs_uniforms", m_partFS.GetUniforms());
    ReadStringMap(description, "varyings", m_partVS.GetVaryings());
    ReadStringMap(description, "vs_autoLinkUniforms", m_partVS.GetAutoLinkUniforms());
    ReadStringMap(description, "fs_autoLinkUniforms", m_partFS.GetAutoLinkUniforms());
    m_partVS.GetFunctions() = description.GetPropertyValue<std::vector<std::string>>("vs_functions");
    m_partFS.GetFunctions() = description.GetPropertyValue<std::vector<std::string>>("fs_functions");
}

void CShaderProgramPart::ReadStringMap(const CPropertySet& set, const std::string& key, DeclarationMap& target) {
    const std::shared_ptr<CPropertySet> members = set.GetPropertyValue<std::shared_ptr<CPropertySet>>(key);
    if (!members) return;
    for (const auto& member : *members) {
        if (member.first.empty()) continue;
        target[member.first] = member.second->GetValue<std::string>();
    }
}

bool CShaderProgramPart::IsValid(const CTranslateContext& context) const {
    const CAppearanceInstance& instance = *context.m_pInstance;
    if (!m_paramId.empty()) {
        const std::shared_ptr<CPropertyValue> switchValue = instance.FindProperty(m_paramId);
        if (switchValue && switchValue->GetType() == typeid(bool) && !switchValue->GetValue<bool>()) return false;
    }
    if (!m_hasTexture) return true;
    // A sampled texture appearance without a file would leave its sampler unbound.
    for (const auto& property : instance) {
        if (property.second->GetType() != typeid(std::shared_ptr<CAppearanceInstance>)) continue;
        const auto texture = property.second->GetValue<std::shared_ptr<CAppearanceInstance>>();
        if (!texture || !m_partFS.FindUniform(texture->GetId())) continue;
        if (texture->GetPropertyValue<std::string>("texture_file").empty()) return false;
    }
    return true;
}

}  // namespace qel
