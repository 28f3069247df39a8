// One shader program part read from a ".shaderpart" description file: its identifier, the
// property that switches it off, its language, its vertex and fragment stages and whether its
// fragment stage samples textures.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kernou/Referenced.h>

#include "CShaderPart.h"
#include "VernithExport.h"

namespace qel {

class CPropertySet;
class CTexture;
class CTranslateContext;

class VERNITH_API CShaderProgramPart {
public:
    enum ShaderPartType {
        Snippet = 0,   // declarations from the description file; sources merged by the assembler
        Complete = 1,  // declarations read from the part's own sources, which hold whole stages
    };

    using DeclarationMap = CShaderPart::DeclarationMap;

    // All texts empty, both stages empty, no texture.
    explicit CShaderProgramPart(ShaderPartType type);
    // Copies every member, stages included; two copies share nothing.
    CShaderProgramPart(const CShaderProgramPart& other);
    CShaderProgramPart& operator=(const CShaderProgramPart& other);
    ~CShaderProgramPart();

    // Reads one description file and its vertex and fragment sources. Empty when the file
    // does not open or has no non-empty "id". Text that is not JSON raises the JSON reader's
    // error; a key of the wrong JSON form raises boost::bad_any_cast.
    static std::shared_ptr<CShaderProgramPart> CreatePart(const std::string& path);

    // Whether the part takes part in the translation of the context's instance: false when
    // the instance switches it off with a bool false under the part's "name", or when the
    // part samples textures and a texture appearance it samples has no "texture_file".
    bool IsValid(const CTranslateContext& context) const;

    // Adds the textures that the fragment stage samples to the map, keyed by sampler name.
    bool CollectTextures(const CTranslateContext& context, std::map<std::string, CRefPtr<CTexture>>& textures);

    // The identifier, the part's key in the store.
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // The appearance property that switches the part off; empty: never switched off.
    void SetParamId(const std::string& paramId) { m_paramId = paramId; }
    // The language name of the sources, "GLSL" or "HLSL".
    const std::string& GetImplematation() const { return m_implementation; }
    void SetImplematation(const std::string& implementation) { m_implementation = implementation; }
    ShaderPartType GetPartType() { return m_partType; }
    const std::string& GetParentPart() const { return m_parentPart; }
    void SetParentPart(const std::string& parentPart) { m_parentPart = parentPart; }
    // Whether a fragment uniform has a texture sampler type.
    void SetHasTexture(bool hasTexture) { m_hasTexture = hasTexture; }

    CShaderPart& GetPartVS() { return m_partVS; }
    CShaderPart& GetPartFS() { return m_partFS; }

    // The vertex stage's attributes and varyings.
    const DeclarationMap& GetAttributes() const { return m_partVS.GetAttributes(); }
    DeclarationMap& GetAttributes() { return m_partVS.GetAttributes(); }
    const DeclarationMap& GetVaryings() const { return m_partVS.GetVaryings(); }
    DeclarationMap& GetVaryings() { return m_partVS.GetVaryings(); }

    const DeclarationMap& GetUniformsVS() const { return m_partVS.GetUniforms(); }
    DeclarationMap& GetUniformsVS() { return m_partVS.GetUniforms(); }
    const DeclarationMap& GetUniformsFS() const { return m_partFS.GetUniforms(); }
    DeclarationMap& GetUniformsFS() { return m_partFS.GetUniforms(); }
    const DeclarationMap& GetAutoLinkUniformsVS() const { return m_partVS.GetAutoLinkUniforms(); }
    DeclarationMap& GetAutoLinkUniformsVS() { return m_partVS.GetAutoLinkUniforms(); }
    const DeclarationMap& GetAutoLinkUniformsFS() const { return m_partFS.GetAutoLinkUniforms(); }
    DeclarationMap& GetAutoLinkUniformsFS() { return m_partFS.GetAutoLinkUniforms(); }

    const std::vector<std::string>& GetFunctionsVS() const { return m_partVS.GetFunctions(); }
    std::vector<std::string>& GetFunctionsVS() { return m_partVS.GetFunctions(); }
    const std::vector<std::string>& GetFunctionsFS() const { return m_partFS.GetFunctions(); }
    std::vector<std::string>& GetFunctionsFS() { return m_partFS.GetFunctions(); }

    // The stages' source texts.
    const std::string& GetVS() const { return m_partVS.GetSource(); }
    const std::string& GetFS() const { return m_partFS.GetSource(); }

private:
    // Reads the vertex and the fragment file, each a stage of its own, from the folder; a
    // complete part records the declarations its files hold.
    void ReadStages(const std::string& folder, const std::string& vertex, const std::string& fragment);
    // Reads what the description declares: for a snippet its attributes, uniforms, varyings,
    // auto-link uniforms and function files; for a complete part its auto-link uniforms only.
    void ReadDeclarations(const CPropertySet& description);
    // Copies the text members of the nested set under key into target, in byte order of the
    // member names; members with an empty name are skipped. Absent key: target unchanged.
    static void ReadStringMap(const CPropertySet& set, const std::string& key, DeclarationMap& target);

    std::string m_name;
    std::string m_paramId;
    std::string m_implementation;
    ShaderPartType m_partType;
    CShaderPart m_partVS;
    CShaderPart m_partFS;
    std::string m_parentPart;
    bool m_hasTexture;
};

}  // namespace qel
