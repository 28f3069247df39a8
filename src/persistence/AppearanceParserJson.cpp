// The appearance JSON: writing an appearance as one JSON object of text forms and reading
// one back onto a fresh instance made from its template.
#include "CAppearanceParser.h"

#include <utility>

#include "CAppearanceIndex.h"
#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "model/FileText.h"
#include "persistence/AppearanceJsonReader.h"
#include "persistence/AppearanceJsonWriter.h"
#include "persistence/JsonText.h"

namespace qel {

// Static, so one manager serves every parser; CAppearanceSerializer also assigns it directly
// before it reads or writes an appearance.
CAppearanceLibraryManager* CAppearanceParser::m_pManager = nullptr;


// Constructing a parser rebinds the static calls too, and the binding outlasts the parser object.
CAppearanceParser::CAppearanceParser(CAppearanceLibraryManager* manager) {
    m_pManager = manager;
}

// Unbinds only the manager that is passed in: if A was bound and then B, releasing A leaves B in
// place.
void CAppearanceParser::ReleaseManager(const CAppearanceLibraryManager* manager) {
    if (m_pManager == manager) m_pManager = nullptr;
}

bool CAppearanceParser::AppearanceToJson(const CAppearanceInstance& instance, bson::BSONObjBuilder& builder) {
    return CAppearanceJsonWriter(m_pManager).Write(instance, builder);
}

// A null instance and a failed write both give the empty text, which callers cannot tell apart.
std::string CAppearanceParser::AppearanceToString(const std::shared_ptr<CAppearanceInstance>& instance) {
    if (!instance) return std::string();
    bson::BSONObjBuilder builder;
    if (!AppearanceToJson(*instance, builder)) return std::string();
    return builder.obj().jsonString(bson::Strict, 0);
}

std::shared_ptr<CAppearanceInstance> CAppearanceParser::AppearanceFromJson(const bson::BSONObj& object) {
    return CAppearanceJsonReader(m_pManager).Read(object);
}

std::shared_ptr<CAppearanceInstance> CAppearanceParser::AppearanceFromString(const std::string& text) {
    // Malformed JSON raises bson's exception here, which passes to the caller instead of becoming
    // nullptr.
    const bson::BSONObj object = bson::fromjson(StripControlChars(text));
    const int size = object.objsize();
    // Measures the binary document, not the text: "{}" takes 5 bytes and passes, while anything
    // above 16793600 bytes is refused.
    if (size < 1 || size > kMaxAppearanceObjectSize) return nullptr;
    return AppearanceFromJson(object);
}

std::shared_ptr<CAppearanceInstance> CAppearanceParser::AppearanceFromFile(const std::wstring& path) {
    std::string text;
    if (!ReadFileText(path, text)) return nullptr;
    // Moving the text picks the overload that strips in place, sparing a second copy of the file.
    return AppearanceFromJson(bson::fromjson(StripControlChars(std::move(text))));
}

std::shared_ptr<CAppearanceIndex> CAppearanceParser::IndexFromJson(const bson::BSONObj&) {
    return nullptr;
}

}  // namespace qel
