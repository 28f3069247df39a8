// Edit messages: one edit of a library written as a one-line JSON object and applied to a
// library.
#include "CAppearanceSerializer.h"

#include <utility>

#include <bson/bson.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceParser.h"
#include "CPropertySet.h"
#include "persistence/AppearanceJsonWriter.h"
#include "persistence/AppearanceInstanceUpdater.h"

namespace qel {

CAppearanceSerializer::CAppearanceSerializer() : m_pManager(nullptr) {}

CAppearanceSerializer::CAppearanceSerializer(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

CAppearanceSerializer::CAppearanceSerializer(const CAppearanceSerializer& other) = default;

CAppearanceSerializer::CAppearanceSerializer(CAppearanceSerializer&& other) = default;

CAppearanceSerializer& CAppearanceSerializer::operator=(const CAppearanceSerializer& other) = default;

CAppearanceSerializer& CAppearanceSerializer::operator=(CAppearanceSerializer&& other) = default;

CAppearanceSerializer::~CAppearanceSerializer() = default;

void CAppearanceSerializer::SetAppearanceLibrary(std::shared_ptr<CAppearanceLibrary> library) {
    m_pLibrary = std::move(library);
}

std::string CAppearanceSerializer::SerializeEditedMaterialData(const std::string& id, EditedMaterialType type,
                                                               std::string property) {
    if (!m_pManager || !m_pLibrary) return std::string();

    bson::BSONObjBuilder message;
    message.append("InstanceID", id);
    message.append("EditdType", static_cast<int>(type));

    if (type == PropertyEdited) {
        // An empty text reads as the empty object, so a property that cannot be written
        // still gives "Data" : {}.
        message.append("Data", bson::fromjson(PropertyToJsonString(id, property)));
    } else if (type == InstanceAdded) {
        CAppearanceParser::m_pManager = m_pManager;
        const std::shared_ptr<CAppearanceInstance> instance = m_pLibrary->FindInstance(id);
        message.append("Data", bson::fromjson(CAppearanceParser::AppearanceToString(instance)));
    }
    return message.obj().jsonString(bson::Strict, 0);
}

std::string CAppearanceSerializer::PropertyToJsonString(const std::string& id, const std::string& property) {
    using InstancePtr = std::shared_ptr<CAppearanceInstance>;

    if (!m_pManager || !m_pLibrary) return std::string();
    const InstancePtr instance = m_pLibrary->FindInstance(id);
    if (!instance) return std::string();
    const std::shared_ptr<CPropertyValue> value = instance->FindProperty(property);
    if (!value) return std::string();

    // Writing a texture binds the parser to this manager, as writing a whole appearance does.
    if (value->GetType() == typeid(InstancePtr) && value->GetValue<InstancePtr>())
        CAppearanceParser::m_pManager = m_pManager;
    // The property's field as the appearance's own JSON would hold it; nothing when that
    // JSON leaves it out or cannot be written.
    bson::BSONObjBuilder data;
    if (!CAppearanceJsonWriter(m_pManager).WriteProperty(*instance, property, value, data)) return std::string();
    return data.obj().jsonString(bson::Strict, 0);
}

std::shared_ptr<CAppearanceInstance> CAppearanceSerializer::DeserializeEditedMaterialData(const std::string& message) {
    // Messages are parsed as they come: unlike stored appearance JSON they are not stripped
    // of control characters. A syntax error reaches the caller.
    const bson::BSONObj object = bson::fromjson(message);
    if (!object.isValid() || !m_pManager || !m_pLibrary) return nullptr;
    if (!object.hasField("InstanceID") || !object.hasField("EditdType")) return nullptr;

    const std::string id = object.getStringField("InstanceID");
    // A number is cut toward zero; anything else gives INT_MIN, which is no type.
    const int type = object.getIntField("EditdType");

    switch (type) {
    case InstanceDeleted:
        m_pLibrary->DeleteInstance(id);
        return nullptr;

    case PropertyEdited: {
        std::shared_ptr<CAppearanceInstance> instance = m_pLibrary->FindInstance(id);
        if (!instance) return nullptr;
        auto values = std::make_shared<CPropertySet>();
        values->FromJson(object.getObjectField("Data"));
        // Keys the appearance does not have are ignored; the values change in place, so
        // every holder of the appearance sees them.
        CAppearanceInstanceUpdater(m_pManager).ApplyPropertySet(values, instance);
        return instance;
    }

    case InstanceAdded: {
        // The appearance's identifier is the "id" inside "Data", not "InstanceID".
        CAppearanceParser::m_pManager = m_pManager;
        const std::shared_ptr<CAppearanceInstance> instance =
            CAppearanceParser::AppearanceFromJson(object.getObjectField("Data"));
        // Refused for an empty pointer or an identifier already held; the library keeps
        // what it has, and the caller still gets the appearance that was read.
        m_pLibrary->AddInstance(instance);
        return instance;
    }

    default:
        return nullptr;
    }
}

}  // namespace qel
