// The description of one image, read from a small JSON file: its name, keyword, colour
// text, category and border colour, for the host to query.
#pragma once

#include <string>

#include <kernou/Vec.h>

#include "CPropertySet.h"
#include "VernithExport.h"

namespace qel {

class VERNITH_API CImageMetaData : public CPropertySet {
public:
    // Empty texts, border colour (0, 0, 0, 0), no properties.
    CImageMetaData();
    // Copies the property map (sharing its values) and the five fields.
    CImageMetaData(const CImageMetaData& other);
    CImageMetaData& operator=(const CImageMetaData& other);
    ~CImageMetaData() override;

    std::wstring GetName() const;
    std::wstring GetKeyWord() const;
    // The colour as the file writes it; it is not read as numbers.
    std::wstring GetColor() const;
    std::wstring GetCategory() const;
    // Red, green, blue and alpha.
    CVec4<float> GetBoaderColor() const;

    // Reads the description file at the path (UTF-8 JSON: "name", "keyword", "color" and
    // "category" as strings, "border_color" as an array of up to four numbers written as
    // strings). False, with every field unchanged, when the file cannot be read, does not
    // parse (logged) or holds no field. Otherwise the four texts are set (empty for a key
    // that is missing or not a string), and the result is false when "border_color" is not
    // an array. Each of its first four elements sets its component: a string by its decimal
    // value (0 for text that is no number), a number by its value; null and any other
    // element leave the component as it was, also from an earlier load. The property map is
    // not touched.
    bool LoadFromFile(const std::wstring& path);

private:
    std::wstring m_name;
    std::wstring m_keyword;
    std::wstring m_color;
    std::wstring m_category;
    CVec4<float> m_borderColor;
};

}  // namespace qel
