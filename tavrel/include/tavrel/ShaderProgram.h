// A shader program of the rendering core: a vertex and a fragment shader drawn together.
#pragma once

#include <string>

#include "kernou/Referenced.h"
#include "tavrel/Shader.h"
#include "tavrel/TavrelExport.h"

namespace qel {

class TAVREL_API CShaderProgram : public CReferenced {
public:
    // language is the shading-language value of the material library, kept as given.
    explicit CShaderProgram(const std::wstring& name = std::wstring(), int language = 0);

    const std::wstring& GetName() const { return m_name; }
    int GetLanguage() const { return m_language; }

    // The shaders, each held with a reference of the program's own; null until set.
    CShader* GetVertexShader() const { return m_vertexShader.get(); }
    CShader* GetFragmentShader() const { return m_fragmentShader.get(); }
    void SetVertexShader(CShader* shader) { m_vertexShader = shader; }
    void SetFragmentShader(CShader* shader) { m_fragmentShader = shader; }

protected:
    ~CShaderProgram() override;

private:
    std::wstring m_name;
    int m_language;
    CRefPtr<CShader> m_vertexShader;
    CRefPtr<CShader> m_fragmentShader;
};

}  // namespace qel
