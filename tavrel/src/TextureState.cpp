/*
 * Ties a texture to a unit number with an optional transform. Passing a null transform clears the
 * flag and resets the matrix to identity, so no old matrix lingers.
 */
#include "tavrel/TextureState.h"

namespace qel {

CTextureState::CTextureState(CTexture* texture, unsigned short unit)
    : m_texture(texture), m_unit(unit), m_useTransform(false) {}

CTextureState::~CTextureState() = default;

std::wstring CTextureState::GetTextureName() const {
    return m_texture ? m_texture->GetName() : std::wstring();
}

void CTextureState::SetUseTransform(const CMatrix4<float>* transform) {
    m_useTransform = transform != nullptr;
    if (transform)
        m_transform = *transform;
    else
        m_transform.MakeIdentity();
}

}  // namespace qel
