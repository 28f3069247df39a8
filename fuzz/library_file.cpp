// Library files read with the templates of the sample root: the whole library, and its
// identifier alone.
#include <string>

#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"
#include "FuzzSupport.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::CAppearanceLibraryParser parser(&qel::fuzz::SampleManager());
    const std::wstring path = qel::platform::WidePath(qel::fuzz::WriteInput(data, size, "library.mlib"));
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        qel::CAppearanceLibrary library;
        parser.AppearanceLibraryFromFile(library, path);
    });
    qel::fuzz::ReadExpectingPassThroughErrors([&] { parser.GetAppearanceLibraryId(path); });
    return 0;
}
