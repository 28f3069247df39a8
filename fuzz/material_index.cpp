// The material index built from a library file.
#include <string>

#include "CAppearanceIndex.h"
#include "CAppearanceLibraryParser.h"
#include "FuzzSupport.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::CAppearanceLibraryParser parser(&qel::fuzz::SampleManager());
    const std::wstring path = qel::platform::WidePath(qel::fuzz::WriteInput(data, size, "index.mlib"));
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        // A new index for each input, so the walk below sees only what this file put in.
        qel::CAppearanceLibraryParser::MaterialIndex index;
        parser.MaterialIndexFromFile(index, path);
        // An empty entry aborts the process, which the wrapper cannot swallow because it catches
        // only exceptions. An index without categories passes.
        for (const auto& category : index)
            for (const auto& entry : category.second)
                if (!entry) std::abort();
    });
    return 0;
}
