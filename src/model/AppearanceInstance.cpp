#include "CAppearanceInstance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <qelfiles/FileReplace.h>

#include <kernou/Matrix.h>
#include <kernou/Referenced.h>
#include <kernou/StringTrans.h>
#include <tavrel/Image.h>

#include "MaterialKeys.h"
#include "model/TexturePlacement.h"
#include "model/ValueArena.h"
#include "platform/SystemFolders.h"

namespace qel {

namespace {

using TexturePtr = std::shared_ptr<CAppearanceInstance>;

const unsigned int kDefaultMaxSize = 512;

// Whether both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b) {
    boost::system::error_code ec;
    // With an error code passed in, a missing file is reported through ec instead of an exception,
    // so a target that does not exist yet counts as a different file.
    const bool same = boost::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

CAppearanceInstance::CAppearanceInstance(const std::string& id, const std::string& category)
    : m_id(id), m_category(category), m_bCloudFlag(false), m_maxWidth(kDefaultMaxSize), m_maxHeight(kDefaultMaxSize) {
    SetId(id);
    SetCategory(category);
}

CAppearanceInstance::CAppearanceInstance(const CAppearanceInstance& other) = default;

CAppearanceInstance& CAppearanceInstance::operator=(const CAppearanceInstance& other) = default;

CAppearanceInstance::~CAppearanceInstance() = default;

// ---- colours and numbers ----

CVec4<float> CAppearanceInstance::GetAmbient() const {
    return GetPropertyValue<CVec4<float>>(PROP_AMBIENT_COLOR);
}

void CAppearanceInstance::SetAmbient(const CVec4<float>& color) {
    SetProperty(PROP_AMBIENT_COLOR, CPropertyValue::Create(color));
}

CVec4<float> CAppearanceInstance::GetDiffuse() const {
    return GetPropertyValue<CVec4<float>>(PROP_DIFFUSE_COLOR);
}

// The alpha of the given colour is ignored in favour of the current transparency. With no
// "transparent" property and a stored alpha of 0.4, setting (1, 0, 0, 1) stores (1, 0, 0, 0.4).
void CAppearanceInstance::SetDiffuse(const CVec4<float>& color) {
    const CVec4<float> diffuse(color.x, color.y, color.z, GetTransparent());
    SetProperty(PROP_DIFFUSE_COLOR, CPropertyValue::Create(diffuse));
}

CVec4<float> CAppearanceInstance::GetSpecular() const {
    return GetPropertyValue<CVec4<float>>(PROP_SPECULAR_COLOR);
}

void CAppearanceInstance::SetSpecular(const CVec4<float>& color) {
    SetProperty(PROP_SPECULAR_COLOR, CPropertyValue::Create(color));
}

float CAppearanceInstance::GetShininess() const {
    return GetPropertyValue<float>(PROP_SHININESS);
}

void CAppearanceInstance::SetShininess(float shininess) {
    // An instance without this property stays without it and the call has no effect;
    // SetUseDiffuseTexture follows the same rule, while the bump and normal switches are created
    // when missing.
    if (FindProperty(PROP_SHININESS)) SetProperty(PROP_SHININESS, CPropertyValue::Create(shininess));
}

float CAppearanceInstance::GetTransparent() const {
    if (FindProperty(PROP_TRANSPARENT)) return GetPropertyValue<float>(PROP_TRANSPARENT);
    return GetDiffuse().w;
}

// Keeps the two places that hold transparency in step. If only the alpha were written,
// GetTransparent would still return the old "transparent" property where there is one, and the
// next SetDiffuse would copy that old value back into the alpha.
void CAppearanceInstance::SetTransparent(float transparent) {
    // Both reads come first, so a property of another type raises before anything is written.
    const bool hasTransparent = static_cast<bool>(FindProperty(PROP_TRANSPARENT));
    if (hasTransparent) GetPropertyValue<float>(PROP_TRANSPARENT);
    CVec4<float> diffuse = GetDiffuse();
    diffuse.w = transparent;
    SetProperty(PROP_DIFFUSE_COLOR, CPropertyValue::Create(diffuse));
    if (hasTransparent) SetProperty(PROP_TRANSPARENT, CPropertyValue::Create(transparent));
}

int CAppearanceInstance::GetEditType() const {
    return GetPropertyValue<int>(PROP_EDIT_TYPE);
}

void CAppearanceInstance::SetEditType(int editType) {
    SetProperty(PROP_EDIT_TYPE, CPropertyValue::Create(editType));
}

// ---- texts ----

std::string CAppearanceInstance::GetName() const {
    return GetPropertyValue<std::string>(PROP_NAME);
}

void CAppearanceInstance::SetName(const std::string& name) {
    SetProperty(PROP_NAME, CPropertyValue::Create(name));
}

std::string CAppearanceInstance::GetTags() const {
    return GetPropertyValue<std::string>(PROP_TAGS);
}

void CAppearanceInstance::SetTags(const std::string& tags) {
    SetProperty(PROP_TAGS, CPropertyValue::Create(tags));
}

std::string CAppearanceInstance::GetTextureFile() const {
    return GetPropertyValue<std::string>(PROP_TEXTURE_FILE);
}

void CAppearanceInstance::SetTextureFile(const std::string& path) {
    SetProperty(PROP_TEXTURE_FILE, CPropertyValue::Create(path));
}

// ---- textures and their switches ----

TexturePtr CAppearanceInstance::GetDiffuseTexture() const {
    return GetPropertyValue<TexturePtr>(PROP_DIFFUSE_TEXTURE);
}

void CAppearanceInstance::SetDiffuseTexture(TexturePtr texture) {
    SetProperty(PROP_DIFFUSE_TEXTURE, CPropertyValue::Create(texture));
}

TexturePtr CAppearanceInstance::GetBumpTexture() const {
    return GetPropertyValue<TexturePtr>(PROP_BUMP_TEXTURE);
}

void CAppearanceInstance::SetBumpTexture(TexturePtr texture) {
    SetProperty(PROP_BUMP_TEXTURE, CPropertyValue::Create(texture));
}

TexturePtr CAppearanceInstance::GetNormalTexture() const {
    return GetPropertyValue<TexturePtr>(PROP_NORMAL_TEXTURE);
}

void CAppearanceInstance::SetNormalTexture(TexturePtr texture) {
    SetProperty(PROP_NORMAL_TEXTURE, CPropertyValue::Create(texture));
}

bool CAppearanceInstance::GetUseDiffuseTexture() const {
    return GetPropertyValue<bool>(PROP_USE_BASE_TEXTURE);
}

void CAppearanceInstance::SetUseDiffuseTexture(bool use) {
    if (FindProperty(PROP_USE_BASE_TEXTURE)) SetProperty(PROP_USE_BASE_TEXTURE, CPropertyValue::Create(use));
}

bool CAppearanceInstance::GetUseBumpTexture() const {
    return GetPropertyValue<bool>(PROP_ENABLE_BUMP);
}

void CAppearanceInstance::SetUseBumpTexture(bool use) {
    SetProperty(PROP_ENABLE_BUMP, CPropertyValue::Create(use));
}

bool CAppearanceInstance::GetUseNormalTexture() const {
    return GetPropertyValue<bool>(PROP_ENABLE_NORMAL);
}

void CAppearanceInstance::SetUseNormalTexture(bool use) {
    SetProperty(PROP_ENABLE_NORMAL, CPropertyValue::Create(use));
}

// ---- identity ----

void CAppearanceInstance::SetId(const std::string& id) {
    m_id = id;
    SetProperty(PROP_ID, arena::MakeValue(id));
}

void CAppearanceInstance::SetCategory(const std::string& category) {
    m_category = category;
    SetProperty(PROP_TEMPLATE, arena::MakeValue(category));
}

void CAppearanceInstance::SetMaxSize(unsigned int width, unsigned int height) {
    // A zero maximum would scale every texture to nothing.
    if (width == 0 || height == 0) return;
    m_maxWidth = width;
    m_maxHeight = height;
}

// ---- taking values from another instance ----

bool CAppearanceInstance::Assign(const CAppearanceInstance& source) {
    // Values move only between instances of one category; on a mismatch nothing has been changed
    // yet.
    if (m_category != source.m_category) return false;
    for (const auto& entry : source) {
        // The own "id" stays: it is the identifier the instance is saved and found under.
        if (entry.first == PROP_ID) continue;
        // Keys that this instance lacks are passed over, so no property is added, and the result
        // is true even when nothing matched.
        const std::shared_ptr<CPropertyValue> own = FindProperty(entry.first);
        if (own) own->Assign(*entry.second);
    }
    return true;
}

// Accepts a source of another category and takes that category over. The flags settle the keys
// that only one side has: addMissing copies those of the source, removeExtra drops those of this
// instance. With both set, the keys other than "id" end up the same as the source's.
bool CAppearanceInstance::IncompleteAssign(const CAppearanceInstance& source, bool addMissing, bool removeExtra) {
    m_category = source.m_category;
    for (const auto& entry : source) {
        if (entry.first == PROP_ID) continue;
        const std::shared_ptr<CPropertyValue> own = FindProperty(entry.first);
        if (own)
            own->Assign(*entry.second);
        else if (addMissing)
            AddProperty(entry.first, entry.second->Clone());
    }
    if (removeExtra) {
        // Keys are collected first, because removing an entry while the loop stands on it would
        // invalidate the iterator.
        std::vector<std::string> extra;
        for (const auto& entry : *this)
            if (entry.first != PROP_ID && !source.FindProperty(entry.first)) extra.push_back(entry.first);
        for (const std::string& key : extra) RemoveProperty(key);
    }
    return true;
}

// Each value passes through its own Clone because Assign writes into value objects in place; with
// shared ones, assigning to the copy would change this instance too. The size limits are not
// carried over: the copy starts with the constructor's.
TexturePtr CAppearanceInstance::Clone(const std::string& newId) const {
    auto copy = std::make_shared<CAppearanceInstance>(newId, m_category);
    // "id" and "template" are there already and keep the new instance's values.
    for (const auto& entry : *this) copy->AddProperty(entry.first, entry.second->Clone());
    copy->SetId(newId);
    copy->SetCategory(m_category);
    return copy;
}

// ---- textures: placement and scaled copies ----

bool CAppearanceInstance::TransformTexture(const std::string& name, float rotation, const CVec2<float>& scale,
                                           const CVec2<float>& offset) {
    // The rotation is given in degrees; 90 becomes about 1.5708.
    const float radians = rotation * 0.017453292f;
    const float ix = InverseScale(scale.x);
    const float iy = InverseScale(scale.y);
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));

    CMatrix3<float> transform;
    // Elements 0, 3 and 6 give u' = ix * (c * u - s * v - offset.x); elements 1, 4 and 7 give v' =
    // iy * (s * u + c * v - offset.y). A point is thus rotated first, then shifted, then scaled,
    // and the offset itself is scaled but not rotated.
    transform[0] = c * ix;
    transform[1] = s * iy;
    transform[2] = 0.0f;
    transform[3] = -s * ix;
    transform[4] = c * iy;
    transform[5] = 0.0f;
    transform[6] = -(offset.x * ix);
    transform[7] = -(offset.y * iy);
    transform[8] = 1.0f;

    bool written = false;
    for (const auto& entry : *this) {
        // An empty name selects every texture property; if none holds a texture, the result is
        // false.
        if (!name.empty() && entry.first != name) continue;
        if (entry.second->GetType() != typeid(TexturePtr)) continue;
        const TexturePtr texture = entry.second->GetValue<TexturePtr>();
        if (!texture) continue;
        // The raw values are stored beside the matrix made from them, so all four must be written
        // together. The texture is shared: any other instance that holds the same pointer sees the
        // new placement.
        texture->SetProperty("rotation", CPropertyValue::Create(rotation));
        texture->SetProperty("scale", CPropertyValue::Create(scale));
        texture->SetProperty("offset", CPropertyValue::Create(offset));
        texture->SetProperty("transform", CPropertyValue::Create(transform));
        written = true;
    }
    return written;
}

std::string CAppearanceInstance::ScalingTexture(const std::string& path) {
    const CRefPtr<CImage> image(CImage::CreateImageByFile(GStdStringTrans::StringToWString(path)));
    if (!image) return path;
    const unsigned int width = image->Width();
    const unsigned int height = image->Height();
    if (width <= m_maxWidth && height <= m_maxHeight) return path;

    const float factor = std::min(static_cast<float>(m_maxWidth) / static_cast<float>(width),
                                  static_cast<float>(m_maxHeight) / static_cast<float>(height));
    // A long thin image must not shrink to nothing across.
    const unsigned int newWidth = std::max(1u, static_cast<unsigned int>(static_cast<float>(width) * factor));
    const unsigned int newHeight = std::max(1u, static_cast<unsigned int>(static_cast<float>(height) * factor));
    if (!image->Scale(newWidth, newHeight)) return path;

    // Whichever separator comes last ends the folder part.
    const std::string::size_type separator = path.find_last_of("/\\");
    const std::string fileName = separator == std::string::npos ? path : path.substr(separator + 1);
    if (fileName.empty()) return path;

    // Without the system's temporary folder there is nowhere to put the copy: no other
    // folder stands in for it.
    const std::string folder = platform::SystemTempFolder();
    if (folder.empty()) return path;
    std::string target = folder + fileName;
    // An image that already lies in the temporary folder under that name would be replaced
    // by its own scaled copy: give the copy a name of its own.
    if (SameFile(path, target)) {
        const boost::filesystem::path name(fileName);
        const std::string stem = name.stem().string() + "_" + std::to_string(newWidth) + "x" + std::to_string(newHeight);
        const std::string extension = name.extension().string();
        target = folder + stem + extension;
        for (int n = 1; SameFile(path, target); ++n) target = folder + stem + "_" + std::to_string(n) + extension;
    }
    // The copy's name in the shared temporary folder can be foreseen, and another user may
    // plant a link or a file of its own under it at any moment: the copy goes into a new file
    // of this call's own, renamed onto the name, which replaces a link and never follows one.
    // Where another user's file holds the name in a folder that keeps it, there is no copy.
    std::string encoded;
    if (!image->EncodeForFile(GStdStringTrans::StringToWString(target), encoded) ||
        !files::PublishFile(target, encoded.data(), encoded.size()))
        return path;
    return target;
}

}  // namespace qel
