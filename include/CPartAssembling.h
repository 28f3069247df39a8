// Turns the shader parts of an appearance type into a shader program of the rendering core:
// one part's own sources, or several parts assembled into generated source text, cached by key.
#pragma once

#include <string>
#include <vector>

#include "EnShaderLanguage.h"
#include "VernithExport.h"

namespace qel {

class CAppearanceType;
class CShaderProgram;
class CTranslateContext;

class VERNITH_API CPartAssembling {
public:
    // A new assembler owned by the caller (delete it through this class). Language 0 is
    // resolved through the rendering core's render system; then 1 gives a GLSL assembler and
    // any other value an HLSL one.
    static CPartAssembling* CreatePartAssembling(EnShaderLanguage language);

    CPartAssembling(const CPartAssembling& other);
    CPartAssembling& operator=(const CPartAssembling& other);
    virtual ~CPartAssembling();

    // The program for the type's part list at the level of detail of the context's manager,
    // fetched from or made in the rendering core's program cache, which owns it; its shaders
    // are always of this assembler's language (a program cached under the key with shaders of
    // the other language, built before a change of render system, is rebuilt). Null for no
    // type, an empty list, a single part that is not in the store, a longer list of which no
    // part is in the store and valid for the instance, a generator that reports failure, or
    // shaders the cache does not give. One assembler serves one call.
    CShaderProgram* CreateProgram(CTranslateContext& context, CAppearanceType* type);

    // 1 for a GLSL assembler, 2 for an HLSL one.
    EnShaderLanguage GetShaderLanguage() { return m_shaderLanguage; }
    // Identifiers of the parts that went into the program, in list order.
    const std::vector<std::string>& GetUsedParts() const { return m_usedParts; }

protected:
    CPartAssembling();

    // Collects the used parts (those of the type's list that are in the store and valid for
    // the instance, their identifiers added to the key) and generates the texts from them.
    // False when the list is empty, when no part was taken, or when the generator reports
    // failure.
    bool AssembleParts(CTranslateContext& context, CAppearanceType* type);
    // Gets or makes the program named by the key. A program built before under the key with
    // shaders of this assembler's language is returned as it is and the texts are not used;
    // otherwise it gets two shaders of this language, loaded with the texts and given the
    // auto-link uniforms of the used parts. Null when the cache gives no program or either
    // shader.
    CShaderProgram* CreateProgram(const std::string& vertexSource, const std::string& fragmentSource);
    // Fills m_vertexSource and m_fragmentSource from the used parts; libraryPath is the
    // library root. False: no program is made.
    virtual bool GenerateShaderSource(const std::string& libraryPath) = 0;
    // Whether GenerateShaderSource may return false. Neither generator of the library does,
    // so the program cache is asked between collecting the parts and writing the texts, and a
    // program built before under the key is returned without the writing (which reads the
    // function files). A derived assembler whose generator may fail returns true: its texts
    // are then written first, so that a failure gives no program even under a key built
    // before.
    virtual bool GeneratorCanFail() const { return false; }

    std::string m_vertexSource;
    std::string m_fragmentSource;
    // The type name followed by the identifiers of the parts used, with no separator.
    std::string m_programKey;
    std::vector<std::string> m_usedParts;
    EnShaderLanguage m_shaderLanguage;

private:
    // The collecting step of AssembleParts: false when the list is empty or no part was taken.
    bool CollectUsedParts(CTranslateContext& context, CAppearanceType* type);
    // The program cached under the key when it was built with shaders of this assembler's
    // language; null otherwise (also when it was built in the other language).
    CShaderProgram* FindBuiltProgram() const;
};

}  // namespace qel
