// ".shaderpart" description files, read beside the sample root's GLSL sources so that the
// stage files they name can be found.
#include <string>

#include "CShaderProgramPart.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    qel::fuzz::CopySampleFolder("shaders/glsl/generic", "parts");
    qel::fuzz::CopySampleFolder("shaders/glsl/metal", "parts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qel::fuzz::WriteInput(data, size, "parts/input.shaderpart");
    qel::fuzz::ReadExpectingPassThroughErrors([&] { qel::CShaderProgramPart::CreatePart(path); });
    return 0;
}
