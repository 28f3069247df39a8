// Shader source files: the input is the fragment source of a complete part, so that its
// declarations are recorded (the vertex stage reads the same way, from an empty file here), and
// is read once more by the HLSL source parser.
#include <memory>
#include <string>

#include "CShaderPart.h"
#include "CShaderProgramPart.h"
#include "FuzzSupport.h"
#include "shading/ShaderFileParser.h"

namespace {

std::string g_description;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    // The sample's sources stay beside the input, for the "#include" lines that name them.
    qel::fuzz::CopySampleFolder("shaders/glsl/generic", "sources");
    const std::string description =
        R"({ "id" : "fuzz", "type" : "complete", "implementation" : "GLSL", )"
        R"("vertex" : "empty.glsl", "fragment" : "input.glsl" })";
    qel::fuzz::WriteInput(nullptr, 0, "sources/empty.glsl");
    g_description = qel::fuzz::WriteInput(reinterpret_cast<const uint8_t*>(description.data()), description.size(),
                                          "sources/input.shaderpart");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::fuzz::WriteInput(data, size, "sources/input.glsl");
    qel::fuzz::ReadExpectingPassThroughErrors([&] { qel::CShaderProgramPart::CreatePart(g_description); });

    qel::CShaderPart stage;
    qel::CShaderFileParseContext context;
    context.m_bParseDeclarations = true;
    context.m_folder = qel::fuzz::ScratchFolder() + "/sources";
    std::unique_ptr<qel::CShaderFileParser> parser(qel::CShaderFileParser::CreateShaderFileParser(&stage, qel::HLSL));
    parser->Parse(context, "input.glsl");
    return 0;
}
