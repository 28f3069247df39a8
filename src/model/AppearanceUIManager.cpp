#include "CAppearanceUIManager.h"

#include <bson/bson.h>

#include "CAppearanceUI.h"
#include "model/FileText.h"

namespace qel {

CAppearanceUIManager::CAppearanceUIManager() = default;

CAppearanceUIManager::CAppearanceUIManager(const CAppearanceUIManager& other) = default;

CAppearanceUIManager& CAppearanceUIManager::operator=(const CAppearanceUIManager& other) = default;

CAppearanceUIManager::~CAppearanceUIManager() = default;

void CAppearanceUIManager::Add(const std::shared_ptr<CAppearanceUI>& ui) {
    // An empty entry would only hand an empty description to whoever finds it later.
    if (!ui) return;
    m_uis[ui->GetId()] = ui;
}

std::shared_ptr<CAppearanceUI> CAppearanceUIManager::Find(const std::string& id) const {
    const auto found = m_uis.find(id);
    return found == m_uis.end() ? std::shared_ptr<CAppearanceUI>() : found->second;
}

bool CAppearanceUIManager::LoadFromFile(const std::string& path, const std::string& id) {
    std::string text;
    if (!ReadFileText(path, text)) return false;
    // A syntax error raises the reader's error; the caller decides what to do with it.
    const bson::BSONObj object = bson::fromjson(text);
    if (!object.hasField("title")) return false;
    auto ui = std::make_shared<CAppearanceUI>(id);
    if (!ui->FromJson(object)) return false;
    Add(ui);
    return true;
}

}  // namespace qel
