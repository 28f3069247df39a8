// Helpers shared by the rendering core's tests: render objects that count their own
// deletion, and wide paths.
#pragma once

#include <string>

#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/ShaderUniform.h>
#include <tavrel/Texture.h>

namespace qel {
namespace test {

inline std::wstring Wide(const std::string& text) { return GStdStringTrans::StringToWString(text); }

// Render objects that add one to *deaths when deleted.
struct CountedImage : CImage {
    explicit CountedImage(int* deaths) : m_deaths(deaths) {}
    ~CountedImage() override { ++*m_deaths; }
    int* m_deaths;
};

struct CountedTexture : CTexture {
    explicit CountedTexture(int* deaths) : CTexture(L"counted"), m_deaths(deaths) {}
    ~CountedTexture() override { ++*m_deaths; }
    int* m_deaths;
};

struct CountedUniform : CShaderUniform {
    CountedUniform(int* deaths, const std::string& name) : CShaderUniform(name, 1.5f), m_deaths(deaths) {}
    ~CountedUniform() override { ++*m_deaths; }
    int* m_deaths;
};

}  // namespace test
}  // namespace qel
