// Library files read with the templates of the sample root: the whole library, and its
// identifier alone. A library that is read must hold what the plain steps of reading give
// for each of its objects, and a read that raises must raise what they raise.
#include <string>

#include <bson/bson.h>

#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"
#include "FuzzSupport.h"
#include "persistence/JsonText.h"
#include "platform/Paths.h"
#include "support/AppearanceReference.h"

namespace {

using InstancePtr = std::shared_ptr<qel::CAppearanceInstance>;

std::string Describe(const qel::CAppearanceLibrary& library) {
    std::string text;
    for (const auto& entry : library) text += entry.first + "=" + qel::reference::Describe(entry.second) + "\n";
    return text;
}

// The instances of the file's "instances" read one by one with the plain steps, into a
// library that keeps the first of each identifier.
std::string ReferenceLibrary(const std::string& text) {
    qel::CAppearanceLibrary library;
    return qel::reference::Outcome([&]() -> InstancePtr {
               const bson::BSONObj object = bson::fromjson(qel::StripControlChars(text));
               for (const bson::BSONElement element : object.getObjectField("instances")) {
                   if (!element.isABSONObj()) continue;
                   library.AddInstance(qel::reference::AppearanceFromJson(qel::fuzz::SampleManager(), element.Obj()));
               }
               return nullptr;
           }) +
           Describe(library);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::CAppearanceLibraryParser parser(&qel::fuzz::SampleManager());
    const std::wstring path = qel::platform::WidePath(qel::fuzz::WriteInput(data, size, "library.mlib"));
    qel::CAppearanceLibrary library;
    bool read = false;
    const std::string outcome = qel::reference::Outcome([&]() -> InstancePtr {
        read = parser.AppearanceLibraryFromFile(library, path);
        return nullptr;
    });
    qel::fuzz::ReadExpectingPassThroughErrors([&] { parser.GetAppearanceLibraryId(path); });

    // A read that returned false stopped before the instances; one that raised did so in them.
    if (!read && outcome == "none") return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    qel::fuzz::ExpectSameOutcome("library file", outcome + Describe(library), ReferenceLibrary(text));
    return 0;
}
