// Image description files.
#include <string>

#include "CImageMetaData.h"
#include "FuzzSupport.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No sample manager is started: the reader below is given nothing but a path.
    qel::fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring path = qel::platform::WidePath(qel::fuzz::WriteInput(data, size, "image.json"));
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        qel::CImageMetaData description;
        description.LoadFromFile(path);
        // Reached only when the load did not raise. A listed error from a getter ends the input as
        // well.
        description.GetName();
        description.GetKeyWord();
        description.GetColor();
        description.GetCategory();
        description.GetBoaderColor();
    });
    return 0;
}
