// Appearance JSON text read with the templates of the sample root, and written back; the
// reader's result (or error) must be what the plain steps of reading give.
#include <string>

#include <bson/bson.h>

#include "CAppearanceInstance.h"
#include "CAppearanceParser.h"
#include "FuzzSupport.h"
#include "persistence/JsonText.h"
#include "support/AppearanceReference.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::CAppearanceLibraryManager& manager = qel::fuzz::SampleManager();
    const std::string text(reinterpret_cast<const char*>(data), size);
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        const std::shared_ptr<qel::CAppearanceInstance> instance = qel::CAppearanceParser::AppearanceFromString(text);
        if (instance) qel::CAppearanceParser::AppearanceToString(instance);
    });

    bson::BSONObj object;
    try {
        object = bson::fromjson(qel::StripControlChars(text));
    } catch (const bson::assertion&) {
        return 0;
    }
    qel::fuzz::ExpectSameOutcome(
        "appearance", qel::reference::Outcome([&] { return qel::CAppearanceParser::AppearanceFromJson(object); }),
        qel::reference::Outcome([&] { return qel::reference::AppearanceFromJson(manager, object); }));
    return 0;
}
