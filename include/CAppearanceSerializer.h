// Writes and applies edit messages: one-line JSON texts that describe one edit of an
// appearance library (an appearance deleted, one of its properties changed, or one added).
#pragma once

#include <memory>
#include <string>

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CAppearanceLibrary;
class CAppearanceLibraryManager;

class VERNITH_API CAppearanceSerializer {
public:
    // The kind of an edit; its value is the message's "EditdType". Any other value can be
    // passed and is written without "Data"; a received one is applied as nothing.
    enum EditedMaterialType : int {
        InstanceDeleted = 0,  // the appearance was removed from the library
        PropertyEdited = 1,   // one property of the appearance changed
        InstanceAdded = 2,    // the appearance was added to the library
    };

    // The manager whose templates give the text forms; it must outlive every call that
    // reaches it. No library yet.
    explicit CAppearanceSerializer(CAppearanceLibraryManager* manager);
    // Copies share the library; a moved-from serializer keeps its manager but no library.
    CAppearanceSerializer(const CAppearanceSerializer& other);
    CAppearanceSerializer(CAppearanceSerializer&& other);
    CAppearanceSerializer& operator=(const CAppearanceSerializer& other);
    CAppearanceSerializer& operator=(CAppearanceSerializer&& other);
    ~CAppearanceSerializer();

    // The library that messages are written from and applied to, shared from now on.
    void SetAppearanceLibrary(std::shared_ptr<CAppearanceLibrary> library);

    // The edit message: "InstanceID" (the identifier as given), "EditdType" (the type as a
    // number) and, for PropertyEdited and InstanceAdded, "Data": the one property, or the
    // whole appearance, as appearance JSON ("{}" when it cannot be written). "" without a
    // manager or a library. A payload that is not of its template type raises the bad-cast
    // error.
    std::string SerializeEditedMaterialData(const std::string& id, EditedMaterialType type, std::string property);

    // Applies the message to the library. InstanceDeleted removes the appearance (empty
    // result); PropertyEdited changes the held appearance in place and returns it;
    // InstanceAdded builds the appearance from "Data", adds it unless the library already
    // holds its identifier, and returns it either way. Empty for an empty message, one
    // without "InstanceID" or "EditdType", another type, or nothing to change or build.
    // Text that does not parse raises bson::assertion; bad-cast and lexical-cast errors of
    // reading the values pass through.
    std::shared_ptr<CAppearanceInstance> DeserializeEditedMaterialData(const std::string& message);

private:
    CAppearanceSerializer();

    // The one-line JSON object {property : value} of one property of a held appearance;
    // "" when it cannot be written.
    std::string PropertyToJsonString(const std::string& id, const std::string& property);

    CAppearanceLibraryManager* m_pManager;
    std::shared_ptr<CAppearanceLibrary> m_pLibrary;
};

}  // namespace qel
