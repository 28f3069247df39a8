// Appearance JSON text read with the templates of the sample root, and written back.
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        const std::shared_ptr<qel::CAppearanceInstance> instance = qel::CAppearanceParser::AppearanceFromString(text);
        if (instance) qel::CAppearanceParser::AppearanceToString(instance);
    });
    return 0;
}
