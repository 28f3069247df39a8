// Single-appearance archive bytes, read with the templates of the sample root: the
// appearance and the diffuse image.
#include <string>

#include "CAppearanceInstance.h"
#include "CAppearanceParser.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::fuzz::SampleManager();
    const char* bytes = reinterpret_cast<const char*>(data);
    const unsigned int length = static_cast<unsigned int>(size);
    qel::fuzz::ReadExpectingPassThroughErrors([&] { qel::CAppearanceParser::AppearanceFromBytes(bytes, length); });
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        unsigned int textureSize = 0;
        char* texture = qel::CAppearanceParser::AppearanceTextureFromBytes(bytes, length, textureSize);
        delete[] texture;
    });
    // The archives' images pile up in the temporary folder, one file per content.
    qel::fuzz::ClearTemporaryFolder(1000);
    return 0;
}
