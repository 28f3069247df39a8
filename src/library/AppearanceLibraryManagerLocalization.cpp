// Translation tables of appearance and editing-form texts, read from the root's "res" folder.
#include <map>
#include <string>

#include <bson/bson.h>

#include "CAppearanceLibraryManager.h"
#include "CPropertySet.h"
#include "model/FileText.h"
#include "platform/Paths.h"

namespace qel {

void CAppearanceLibraryManager::SetLocalizedId(const std::string& languageCode) {
    if (languageCode == m_localizedId) return;
    m_localizedId = languageCode;
    m_uiStrings.clear();
    m_appearanceStrings.clear();
}

std::string CAppearanceLibraryManager::LocalizeAppearanceString(const std::string& text) {
    if (m_localizedId == "enu") return text;
    return LocalizeStringPrivate(text, m_appearanceStrings, "system.library." + m_localizedId);
}

std::string CAppearanceLibraryManager::LocalizeUiString(const std::string& text) {
    if (m_localizedId == "enu") return text;
    return LocalizeStringPrivate(text, m_uiStrings, "template." + m_localizedId);
}

std::string CAppearanceLibraryManager::LocalizeStringPrivate(const std::string& text,
                                                             std::map<std::string, std::string>& table,
                                                             const std::string& fileName) {
    if (table.empty()) {
        std::string content;
        ReadFileText(platform::JoinNative(platform::JoinNative(m_libraryPath, "res"), fileName), content);
        const bson::BSONObj object = bson::fromjson(content);
        if (object.isEmpty()) {
            table[std::string()] = std::string();  // read, and found empty
            return text;
        }
        CPropertySet entries;
        entries.FromJson(object);
        // Read into a table of its own first: a value that is not a text raises, and then the
        // table stays unread rather than half-filled.
        std::map<std::string, std::string> read;
        for (const auto& entry : entries) read[entry.first] = entry.second->GetValue<std::string>();
        if (read.empty()) read[std::string()] = std::string();
        table.swap(read);
    }
    const auto found = table.find(text);
    return found == table.end() ? text : found->second;
}

}  // namespace qel
