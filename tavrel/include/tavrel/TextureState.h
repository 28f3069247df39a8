// One texture bound in a state set, with its unit and an optional texture-coordinate
// transform.
#pragma once

#include <string>

#include "kernou/Matrix.h"
#include "kernou/Referenced.h"
#include "tavrel/TavrelExport.h"
#include "tavrel/Texture.h"

namespace qel {

class TAVREL_API CTextureState : public CReferenced {
public:
    // Keeps a reference on the texture, which may be null.
    explicit CTextureState(CTexture* texture = nullptr, unsigned short unit = 0);

    CTexture* GetTexture() const { return m_texture.get(); }
    void SetTexture(CTexture* texture) { m_texture = texture; }
    // The texture's name; empty without a texture.
    std::wstring GetTextureName() const;
    // The unit given at creation.
    unsigned short GetUnit() const { return m_unit; }

    // Copies the matrix as the texture-coordinate transform; null drops the transform.
    void SetUseTransform(const CMatrix4<float>* transform);
    bool UsesTransform() const { return m_useTransform; }
    // The transform; the identity when none is used.
    const CMatrix4<float>& GetTransform() const { return m_transform; }

protected:
    ~CTextureState() override;

private:
    CRefPtr<CTexture> m_texture;
    unsigned short m_unit;
    bool m_useTransform;
    CMatrix4<float> m_transform;
};

}  // namespace qel
