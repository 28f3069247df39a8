// Image description files: a small JSON object read into the fields of a CImageMetaData.
#include "CImageMetaData.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

#include <bson/bson.h>
#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>

#include "model/FileText.h"

namespace qel {

CImageMetaData::CImageMetaData() = default;

CImageMetaData::CImageMetaData(const CImageMetaData& other) = default;

CImageMetaData& CImageMetaData::operator=(const CImageMetaData& other) = default;

CImageMetaData::~CImageMetaData() = default;

std::wstring CImageMetaData::GetName() const { return m_name; }

std::wstring CImageMetaData::GetKeyWord() const { return m_keyword; }

std::wstring CImageMetaData::GetColor() const { return m_color; }

std::wstring CImageMetaData::GetCategory() const { return m_category; }

CVec4<float> CImageMetaData::GetBoaderColor() const { return m_borderColor; }

bool CImageMetaData::LoadFromFile(const std::wstring& path) {
    std::string text;
    if (!ReadFileText(path, text)) return false;

    bson::BSONObj object;
    try {
        object = bson::fromjson(text);
    } catch (const bson::assertion& error) {
        CSingleton<CLogManager>::GetInstance()->Log(std::string("CImageMetaData::LoadFromFile error") + error.what(),
                                                   CLogManager::LOG_ERROR);
        return false;
    }
    // An empty file reads as the empty object: nothing to take.
    if (object.objsize() <= 5) return false;

    // A key that is missing or not a string gives the empty text.
    m_name = GStdStringTrans::Utf8ToUnicode(object.getStringField("name"));
    m_keyword = GStdStringTrans::Utf8ToUnicode(object.getStringField("keyword"));
    m_color = GStdStringTrans::Utf8ToUnicode(object.getStringField("color"));
    m_category = GStdStringTrans::Utf8ToUnicode(object.getStringField("category"));

    const bson::BSONElement border = object.getField("border_color");
    if (border.type() != bson::Array) return false;
    // Only the four components are read; an element that gives no number keeps its
    // component, so a short array leaves the rest as an earlier load set them.
    const std::vector<bson::BSONElement> components = border.Array();
    for (std::size_t i = 0; i < components.size() && i < 4; ++i) {
        const bson::BSONElement& component = components[i];
        if (component.type() == bson::String)
            m_borderColor[i] = static_cast<float>(std::atof(component.valuestr()));
        else if (component.isNumber())
            m_borderColor[i] = static_cast<float>(component.numberDouble());
    }
    return true;
}

}  // namespace qel
